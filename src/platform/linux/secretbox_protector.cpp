#include "platform/linux/secretbox_protector.h"

#include <sodium.h>


#include "common/path_text.h"
#include "platform/environment.h"
#include "platform/user_data_files.h"

namespace velutrin::platform {
namespace {

// The first byte names the layout, so a later change of cipher can still
// read what this one wrote: version, nonce, then the sealed message.
constexpr unsigned char kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 1 + crypto_secretbox_NONCEBYTES;

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

unsigned char* bytes_of(std::string& text) { return reinterpret_cast<unsigned char*>(text.data()); }

}  // namespace

SecretboxProtector::SecretboxProtector(std::filesystem::path key_file) : key_file_(std::move(key_file)) {}

SecretboxProtector::~SecretboxProtector() {
  if (key_) sodium_memzero(key_->data(), key_->size());
}

std::optional<std::filesystem::path> SecretboxProtector::default_key_file() {
  const auto config_home = system_environment().known_folder(KnownFolder::roaming_app_data);
  if (!config_home) return std::nullopt;
  return *config_home / "velutrin" / "data-protection.key";
}

Result<SecretboxProtector::Key> SecretboxProtector::key(bool create) const {
  const std::lock_guard lock(mutex_);
  if (key_) return *key_;
  if (!sodium_ready()) return fail("data protection is not available: the crypto library did not start");

  std::error_code error;
  if (create && !std::filesystem::exists(key_file_, error)) {
    if (auto folder = create_private_directories(key_file_.parent_path()); !folder) {
      return fail("cannot create the data protection key folder: " + folder.error());
    }
    Key fresh{};
    randombytes_buf(fresh.data(), fresh.size());
    const std::string_view bytes(reinterpret_cast<const char*>(fresh.data()), fresh.size());
    const auto created = create_private_file_exclusive(key_file_, bytes);
    sodium_memzero(fresh.data(), fresh.size());
    if (!created) return fail("cannot create the data protection key: " + created.error());
    // Created now or by a racing process: either way, read what is there.
  }

  // A key is 32 bytes; far more is not read at all.
  constexpr std::size_t kKeyFileMaxBytes = 4096;
  auto read = read_user_data_file(key_file_, kKeyFileMaxBytes);
  if (!read) return fail("cannot read the data protection key " + path_to_utf8(key_file_));
  std::string& bytes = *read;
  Key loaded{};
  const bool valid = bytes.size() == loaded.size();
  if (valid) std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(loaded.data()));
  sodium_memzero(bytes.data(), bytes.size());
  if (!valid) return fail("the data protection key " + path_to_utf8(key_file_) + " is damaged");
  key_ = loaded;
  sodium_memzero(loaded.data(), loaded.size());
  return *key_;
}

Result<std::string> SecretboxProtector::protect(std::string_view clear) const {
  auto secret = key(/*create=*/true);
  if (!secret) return std::unexpected(secret.error());
  std::string sealed(kHeaderSize + crypto_secretbox_MACBYTES + clear.size(), '\0');
  auto* out = bytes_of(sealed);
  out[0] = kFormatVersion;
  randombytes_buf(out + 1, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + kHeaderSize, bytes_of(clear), clear.size(), out + 1, secret->data());
  sodium_memzero(secret->data(), secret->size());
  return sealed;
}

std::optional<std::string> SecretboxProtector::unprotect(std::string_view protected_bytes) const {
  if (protected_bytes.size() < kHeaderSize + crypto_secretbox_MACBYTES) return std::nullopt;
  const auto* in = bytes_of(protected_bytes);
  if (in[0] != kFormatVersion) return std::nullopt;
  auto secret = key(/*create=*/false);
  if (!secret) return std::nullopt;
  std::string clear(protected_bytes.size() - kHeaderSize - crypto_secretbox_MACBYTES, '\0');
  const int opened = crypto_secretbox_open_easy(bytes_of(clear), in + kHeaderSize,
                                                protected_bytes.size() - kHeaderSize, in + 1, secret->data());
  sodium_memzero(secret->data(), secret->size());
  if (opened != 0) return std::nullopt;
  return clear;
}

std::unique_ptr<DataProtector> make_user_data_protector() {
  auto key_file = SecretboxProtector::default_key_file();
  // Without a home folder there is nowhere private to keep a key; the
  // protector then fails every protection, so no secret is stored at all.
  return std::make_unique<SecretboxProtector>(key_file.value_or(std::filesystem::path()));
}

}  // namespace velutrin::platform
