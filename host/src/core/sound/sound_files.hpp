#pragma once
// The sounds the host plays are files: each embedded sound gets a copy in a private directory.

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumo {

// A copy could not be written; the text is the operating system's reason.
class SoundFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Path of the copy of sound `name` in `dir`: dir + "/zuno-im-" + name + ".mp3".
std::string soundCopyPath(const std::string& dir, std::string_view name);

// Makes sure the copy holds exactly `bytes`: kept as it is when it does, replaced as a whole
// otherwise (a damaged or stale copy is never played). Returns its path; throws SoundFileError.
std::string ensureSoundCopy(const std::string& dir, std::string_view name, std::string_view bytes);

}  // namespace lumo
