// The hasher on the system's CNG primitives (bcrypt.dll).
#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <mutex>
#include <stdexcept>

#include "hasher.h"

namespace fendrill {

namespace {

[[noreturn]] void Fail(const char* what, NTSTATUS status) {
  char text[96];
  std::snprintf(text, sizeof text, "%s: NTSTATUS 0x%08lx", what, static_cast<unsigned long>(status));
  throw std::runtime_error(text);
}

// Opening a provider is slow, and one handle serves every thread, so each
// algorithm is opened once for the life of the process.
BCRYPT_ALG_HANDLE Provider(DigestKind kind) {
  static BCRYPT_ALG_HANDLE handles[2] = {};
  static NTSTATUS statuses[2] = {};
  static std::once_flag once[2];
  const int i = kind == DigestKind::kMd5 ? 1 : 0;
  // A failed open still returns normally from the lambda, which spends the flag. The status is
  // therefore kept beside the handle, so that later calls for the same kind throw too instead of
  // handing out a null handle.
  std::call_once(once[i], [&] {
    statuses[i] = BCryptOpenAlgorithmProvider(&handles[i], i ? BCRYPT_MD5_ALGORITHM : BCRYPT_SHA256_ALGORITHM,
                                              nullptr, 0);
  });
  if (!BCRYPT_SUCCESS(statuses[i])) Fail("BCryptOpenAlgorithmProvider", statuses[i]);
  return handles[i];
}

}  // namespace

// One running hash. It owns `hash` alone; `algorithm` is the handle shared by the whole process
// and is not closed here.
struct Hasher::State {
  explicit State(DigestKind kind) : algorithm(Provider(kind)) {
    DWORD got = 0;
    const NTSTATUS status = BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&length),
                                              sizeof length, &got, 0);
    if (!BCRYPT_SUCCESS(status)) Fail("BCryptGetProperty", status);
    // Comes last because a throwing constructor skips ~State: until here there is no hash to
    // release.
    Start();
  }
  ~State() {
    if (hash) BCryptDestroyHash(hash);
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
  void Start() {
    const NTSTATUS status = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status)) Fail("BCryptCreateHash", status);
  }
  BCRYPT_ALG_HANDLE algorithm;
  BCRYPT_HASH_HANDLE hash = nullptr;
  DWORD length = 0;
};

Hasher::Hasher(DigestKind kind) : state_(std::make_unique<State>(kind)) {}
Hasher::~Hasher() = default;

void Hasher::Update(const void* bytes, std::size_t length) {
  // BCryptHashData takes a 32-bit count.
  auto* p = static_cast<PUCHAR>(const_cast<void*>(bytes));
  while (length > 0) {
    // At most 1 GiB goes into one call, so 2.5 GiB is fed as 1, 1 and 0.5 GiB; the digest does not
    // depend on the cuts.
    const ULONG chunk = length > 0x40000000u ? 0x40000000u : static_cast<ULONG>(length);
    const NTSTATUS status = BCryptHashData(state_->hash, p, chunk, 0);
    if (!BCRYPT_SUCCESS(status)) Fail("BCryptHashData", status);
    p += chunk;
    length -= chunk;
  }
}

// Returns the raw digest bytes, not hex: 32 for SHA-256, 16 for MD5.
std::string Hasher::Finish() {
  std::string digest(state_->length, '\0');
  const NTSTATUS status =
      BCryptFinishHash(state_->hash, reinterpret_cast<PUCHAR>(digest.data()), state_->length, 0);
  if (!BCRYPT_SUCCESS(status)) Fail("BCryptFinishHash", status);
  BCryptDestroyHash(state_->hash);
  // A finished hash takes no more data, so a new one replaces it and the Hasher can begin another
  // digest. Clearing the handle before Start keeps ~State from destroying it a second time if
  // Start throws.
  state_->hash = nullptr;
  state_->Start();
  return digest;
}

}  // namespace fendrill
