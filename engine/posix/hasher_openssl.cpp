// The hasher on libcrypto's EVP interface. libcrypto is opened on the first
// hash, not at start: it is the largest library the program uses, and most
// of the loader's start-up time went to relocating it.
#include <openssl/evp.h>

#include <new>
#include <optional>

#include "hasher.h"
#include "posix/shared_library.h"

#ifndef FENDRILL_LIBCRYPTO_SONAME
#error "the engine is built with FENDRILL_LIBCRYPTO_SONAME, the name libcrypto is loaded by"
#endif

namespace fendrill {

namespace {

// The few EVP calls the hasher makes, typed by the headers' own declarations.
struct Crypto {
  decltype(&EVP_md5) md5;
  decltype(&EVP_sha256) sha256;
  decltype(&EVP_MD_CTX_new) ctxNew;
  decltype(&EVP_MD_CTX_free) ctxFree;
  decltype(&EVP_MD_CTX_copy_ex) ctxCopy;
  decltype(&EVP_DigestInit_ex) init;
  decltype(&EVP_DigestUpdate) update;
  decltype(&EVP_DigestFinal_ex) final;
};

std::optional<Crypto> LoadCrypto() {
  posix::SharedLibrary lib(FENDRILL_LIBCRYPTO_SONAME);
#define FENDRILL_EVP(name) lib.Function<decltype(&name)>(#name)
  const Crypto c{FENDRILL_EVP(EVP_md5),          FENDRILL_EVP(EVP_sha256),         FENDRILL_EVP(EVP_MD_CTX_new),
                 FENDRILL_EVP(EVP_MD_CTX_free),  FENDRILL_EVP(EVP_MD_CTX_copy_ex), FENDRILL_EVP(EVP_DigestInit_ex),
                 FENDRILL_EVP(EVP_DigestUpdate), FENDRILL_EVP(EVP_DigestFinal_ex)};
#undef FENDRILL_EVP
  if (!lib.usable()) return std::nullopt;
  lib.Keep();
  return c;
}

// Loaded once, by whichever thread hashes first.
const Crypto& Api() {
  static const std::optional<Crypto> api = LoadCrypto();
  if (!api) posix::ThrowLibraryUnusable(FENDRILL_LIBCRYPTO_SONAME);
  return *api;
}

}  // namespace

struct Hasher::State {
  explicit State(DigestKind k) : api(Api()), kind(k), md(k == DigestKind::kMd5 ? api.md5() : api.sha256()),
                                 ctx(api.ctxNew()) {
    if (!ctx) throw std::bad_alloc();
    // The destructor does not run for a constructor that throws.
    if (api.init(ctx, md, nullptr) != 1) {
      api.ctxFree(ctx);
      throw std::bad_alloc();
    }
  }
  ~State() { api.ctxFree(ctx); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  void Start() {
    if (api.init(ctx, md, nullptr) != 1) throw std::bad_alloc();
  }
  const Crypto& api;
  DigestKind kind;
  const EVP_MD* md;
  EVP_MD_CTX* ctx;
};

Hasher::Hasher(DigestKind kind) : state_(std::make_unique<State>(kind)) {}

Hasher::Hasher(const Hasher& other) : state_(std::make_unique<State>(other.state_->kind)) {
  if (state_->api.ctxCopy(state_->ctx, other.state_->ctx) != 1) throw std::bad_alloc();
}
Hasher::~Hasher() = default;

void Hasher::Update(const void* bytes, std::size_t length) {
  if (length) state_->api.update(state_->ctx, bytes, length);
}

std::string Hasher::Finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  state_->api.final(state_->ctx, digest, &length);
  state_->Start();
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace fendrill
