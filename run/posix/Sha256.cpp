// SHA-256 through OpenSSL's EVP interface (libcrypto).
#include "run/Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

#include "run/HexDigits.h"

namespace ctflash::run {

struct Sha256::State {
    EVP_MD_CTX* context = nullptr;
    // Runs even when the constructor below throws, since state_ is complete by then; freeing a
    // null context does nothing.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
    state_->context = EVP_MD_CTX_new();
    if (!state_->context || EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("libcrypto cannot start a SHA-256 digest");
}

Sha256::~Sha256() = default;

void Sha256::Update(const void* data, std::size_t size) {
    // An empty piece leaves the digest as it is, and `data` is not looked at.
    if (size == 0) return;
    if (EVP_DigestUpdate(state_->context, data, size) != 1)
        throw std::runtime_error("libcrypto cannot feed the SHA-256 digest");
}

// Finalizing ends the digest and nothing here starts it again: call this once, after the last
// Update.
std::string Sha256::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, digest, &length) != 1 || length != 32)
        throw std::runtime_error("libcrypto cannot finish the SHA-256 digest");
    return HexDigits(digest, length);
}

}  // namespace ctflash::run
