// The hasher on libcrypto's EVP interface.
#include <openssl/evp.h>

#include <new>

#include "hasher.h"

namespace fendrill {

struct Hasher::State {
  explicit State(DigestKind kind)
      : md(kind == DigestKind::kMd5 ? EVP_md5() : EVP_sha256()), ctx(EVP_MD_CTX_new()) {
    if (!ctx) throw std::bad_alloc();
    Start();
  }
  ~State() { EVP_MD_CTX_free(ctx); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  void Start() {
    if (EVP_DigestInit_ex(ctx, md, nullptr) != 1) throw std::bad_alloc();
  }
  const EVP_MD* md;
  EVP_MD_CTX* ctx;
};

Hasher::Hasher(DigestKind kind) : state_(std::make_unique<State>(kind)) {}
Hasher::~Hasher() = default;

void Hasher::Update(const void* bytes, std::size_t length) {
  if (length) EVP_DigestUpdate(state_->ctx, bytes, length);
}

std::string Hasher::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  EVP_DigestFinal_ex(state_->ctx, digest, &length);
  state_->Start();
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace fendrill
