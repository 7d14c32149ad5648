#pragma once
// What the start page found last time: whether a start without a handed-over session ends at the
// sign-in window. Kept in a small file of the app's data directory, so that the next start can open
// that window at once instead of after the hidden main page has loaded and asked for it.

#include <string>

namespace lumo {

class StartMemory {
public:
    // `file` empty: nothing is read or kept, every start is a first start.
    explicit StartMemory(std::string file);

    // A first start, or a file that cannot be read, counts as signed out: a new install has no session.
    bool endsAtSignIn() const { return endsAtSignIn_; }
    // Keeps the start page's finding for the next start; the file is written only when it changes.
    // Returns false when it could not be kept (the next start then just loses its head start).
    bool remember(bool endsAtSignIn);

private:
    std::string file_;
    bool endsAtSignIn_ = true;
};

}  // namespace lumo
