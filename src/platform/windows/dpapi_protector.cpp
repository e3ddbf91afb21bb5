/*
 * Encrypts byte strings for the current Windows user and decrypts them again. Both directions
 * describe the caller's bytes in a DATA_BLOB without copying them, let the API allocate its output
 * into a LocalBlob, and copy that into a string before the LocalBlob wipes and frees it. A failed
 * protect() says why, while unprotect() answers any failure with nullopt.
 */
#include <windows.h>
#include <wincrypt.h>

#include <limits>

#include "platform/data_protection.h"
#include "platform/windows/error_text.h"

namespace velutrin::platform {
namespace {

// Frees what CryptProtectData/CryptUnprotectData hand back, wiping it first
// (it may be the clear secret).
class LocalBlob {
 public:
  LocalBlob() = default;
  ~LocalBlob() {
    if (blob.pbData != nullptr) {
      SecureZeroMemory(blob.pbData, blob.cbData);
      LocalFree(blob.pbData);
    }
  }
  // A copy would hold the same pointer and free it a second time.
  LocalBlob(const LocalBlob&) = delete;
  LocalBlob& operator=(const LocalBlob&) = delete;
  // The explicit length keeps zero bytes inside the data.
  [[nodiscard]] std::string bytes() const {
    return {reinterpret_cast<const char*>(blob.pbData), blob.cbData};
  }
  DATA_BLOB blob{0, nullptr};
};

// Borrows the bytes, so they must outlive the blob. The size is narrowed to a DWORD here, which is
// why both callers check it first.
DATA_BLOB input_blob(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()),
                   reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The Windows data protection API for the current user (the account's
// logon secret protects the key; no other account can unprotect).
class DpapiProtector final : public DataProtector {
 public:
  Result<std::string> protect(std::string_view clear) const override {
    if (clear.size() > std::numeric_limits<DWORD>::max()) return fail("the value is too large to protect");
    DATA_BLOB in = input_blob(clear);
    LocalBlob out;
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
      return fail("cannot protect the value for this user: " + windows::win32_error_text(GetLastError()));
    }
    return out.bytes();
  }

  std::optional<std::string> unprotect(std::string_view protected_bytes) const override {
    if (protected_bytes.empty() || protected_bytes.size() > std::numeric_limits<DWORD>::max()) return std::nullopt;
    DATA_BLOB in = input_blob(protected_bytes);
    LocalBlob out;
    // No entropy is passed, matching protect(); data protected with some would not decrypt here.
    // CRYPTPROTECT_UI_FORBIDDEN makes the call fail where it would otherwise show a prompt.
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
      return std::nullopt;
    }
    return out.bytes();
  }
};

}  // namespace

std::unique_ptr<DataProtector> make_user_data_protector() { return std::make_unique<DpapiProtector>(); }

}  // namespace velutrin::platform
