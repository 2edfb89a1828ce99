// qf-signupdate: makes the operator's update key pair and signs a server build for a version.
//
//   qf-signupdate keygen <secret-key-file>
//       writes a new secret key (hex, readable by the owner only) and prints the public key,
//       the 64 hex digits for the server's "update_key" line
//   qf-signupdate sign <secret-key-file> <a.b.c.d> <server-file> <signature-file>
//       writes the 64-byte signature over the four version bytes followed by the file
//   qf-signupdate manifest <a.b.c.d> <manifest-file>
//       writes the update manifest that names the version
//
// The update server publishes the manifest as "/serverupdate2.qft", the build as
// "/ServerFiles/Server.exe" and the signature as "/ServerFiles/Server.exe.sig".
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Returns the exit code for wrong arguments, so main can return the call directly; a malformed
// version gives the same code.
int Usage() {
    std::fprintf(stderr,
                 "usage: qf-signupdate keygen <secret-key-file>\n"
                 "       qf-signupdate sign <secret-key-file> <a.b.c.d> <server-file> <signature-file>\n"
                 "       qf-signupdate manifest <a.b.c.d> <manifest-file>\n");
    return 2;
}

bool ParseVersion(const char* text, uint8_t out[4]) {
    unsigned parts[4];
    char tail;
    if (std::sscanf(text, "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4) return false;
    for (int i = 0; i < 4; ++i) {
        if (parts[i] > 255) return false;
        out[i] = static_cast<uint8_t>(parts[i]);
    }
    return true;
}

// An empty file counts as success and leaves out empty, so a caller that needs a certain length
// has to check it, as Sign does for the key.
bool ReadFile(const char* path, std::vector<uint8_t>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Replaces the whole content of the file. The mode, narrowed by the umask, applies only when open
// creates the file; an existing one keeps its permissions.
bool WriteFile(const char* path, const uint8_t* data, size_t size, mode_t mode) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, mode);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < size) {
        // write may take fewer bytes than asked, so the loop goes on from where the last call
        // stopped.
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // close stands first so that the descriptor is released even after a short write, and an error
    // it reports fails the call too.
    return close(fd) == 0 && done == size;
}

std::string Hex(const uint8_t* data, size_t size) {
    // Two digits per byte plus the terminating zero that sodium_bin2hex writes.
    std::vector<char> text(size * 2 + 1);
    sodium_bin2hex(text.data(), text.size(), data, size);
    return text.data();
}

// Prints the public key only once the secret key is on disk, so a printed key has a stored
// counterpart.
int KeyGen(const char* secretPath) {
    uint8_t publicKey[crypto_sign_PUBLICKEYBYTES];
    uint8_t secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    std::string text = Hex(secretKey, sizeof secretKey) + "\n";
    sodium_memzero(secretKey, sizeof secretKey);
    // Removing an existing file first makes WriteFile create a new one, which is what puts the
    // 0600 mode into effect. A key stored earlier under this path is lost.
    unlink(secretPath);
    const bool ok = WriteFile(secretPath, reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0600);
    // Clears the hex copy before the result is looked at, so the failure path is covered as well.
    sodium_memzero(&text[0], text.size());
    if (!ok) {
        std::fprintf(stderr, "cannot write %s\n", secretPath);
        return 1;
    }
    std::printf("%s\n", Hex(publicKey, sizeof publicKey).c_str());
    return 0;
}

// Returns the process exit code: 2 for a malformed version, 1 when a file cannot be read or
// written.
int Sign(const char* secretPath, const char* versionText, const char* filePath, const char* signaturePath) {
    uint8_t version[4];
    if (!ParseVersion(versionText, version)) {
        std::fprintf(stderr, "bad version %s (want a.b.c.d)\n", versionText);
        return 2;
    }
    std::vector<uint8_t> keyText;
    uint8_t secretKey[crypto_sign_SECRETKEYBYTES];
    size_t keySize = 0;
    // The ignored "\r\n" lets the newline that KeyGen appends pass. The size comparison is needed
    // because shorter hex text decodes without an error.
    if (!ReadFile(secretPath, keyText) ||
        sodium_hex2bin(secretKey, sizeof secretKey, reinterpret_cast<const char*>(keyText.data()), keyText.size(),
                       "\r\n", &keySize, nullptr) != 0 ||
        keySize != sizeof secretKey) {
        std::fprintf(stderr, "cannot read the secret key from %s\n", secretPath);
        return 1;
    }
    sodium_memzero(keyText.data(), keyText.size());
    std::vector<uint8_t> message(version, version + 4);
    std::vector<uint8_t> file;
    if (!ReadFile(filePath, file)) {
        std::fprintf(stderr, "cannot read %s\n", filePath);
        return 1;
    }
    message.insert(message.end(), file.begin(), file.end());
    uint8_t signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, message.data(), message.size(), secretKey);
    sodium_memzero(secretKey, sizeof secretKey);
    if (!WriteFile(signaturePath, signature, sizeof signature, 0644)) {
        std::fprintf(stderr, "cannot write %s\n", signaturePath);
        return 1;
    }
    return 0;
}

int Manifest(const char* versionText, const char* path) {
    uint8_t manifest[12] = {0xFF, 0xFF, 'Q', 'F', 'T', 0, 1, 0};
    if (!ParseVersion(versionText, manifest + 8)) {
        std::fprintf(stderr, "bad version %s (want a.b.c.d)\n", versionText);
        return 2;
    }
    if (!WriteFile(path, manifest, sizeof manifest, 0644)) {
        std::fprintf(stderr, "cannot write %s\n", path);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before any other libsodium call. Only a negative result is a failure; 1 means it
    // was already initialised.
    if (sodium_init() < 0) {
        std::fprintf(stderr, "libsodium could not start\n");
        return 1;
    }
    // argc counts the program name too, so keygen with its one argument makes 3. A known command
    // with the wrong number of arguments falls through to the usage text.
    if (argc == 3 && std::strcmp(argv[1], "keygen") == 0) return KeyGen(argv[2]);
    if (argc == 6 && std::strcmp(argv[1], "sign") == 0) return Sign(argv[2], argv[3], argv[4], argv[5]);
    if (argc == 4 && std::strcmp(argv[1], "manifest") == 0) return Manifest(argv[2], argv[3]);
    return Usage();
}
