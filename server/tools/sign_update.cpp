// Signs an update package and writes the signature into the manifest.
#include <iostream>

#include "crypto/crypto.hpp"
#include "update/manifest.hpp"

int main(int argc, char** argv) {
    // The program name counts as the first argument, so four means three from the user. Wrong
    // usage exits with 2, a failed run with 1.
    if (argc != 4) {
        std::cerr << "usage: lumo-sign-update SECRET_KEY_FILE PACKAGE MANIFEST_JSON\n"
                     "  SECRET_KEY_FILE: base64 Ed25519 secret key (DATA/keys/update-signing.key)\n";
        return 2;
    }
    try {
        lumo::crypto::initialize();
        auto key = lumo::update::readSecretKeyFile(argv[1]);
        std::filesystem::path package = argv[2];
        auto manifest = nlohmann::json::parse(lumo::update::readFile(argv[3]));
        // Only the file name is passed, without its directory. The manifest is changed in memory
        // first, so an error up to this point leaves the file on disk as it was.
        lumo::update::signManifest(manifest, lumo::update::readFile(package), package.filename().string(), key);
        lumo::update::writeFile(argv[3], manifest.dump(2) + "\n");
        std::cout << "signed " << package.filename().string() << " into " << argv[3] << '\n';
    } catch (const std::exception& e) {
        std::cerr << "lumo-sign-update: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
