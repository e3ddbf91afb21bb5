// Checking a downloaded installer against the maker's signing key, in the
// minisign format: a detached Ed25519 signature over the file ("Ed") or over
// its BLAKE2b-512 hash ("ED"), and a second signature over the first one and
// the trusted comment.
//
// The trusted comment must name the release being installed as a
// "version:<x.y.z>" token. The file signature alone does not say which
// release it belongs to, so without that binding an older signed installer
// could be served again as the newest one.
#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace velutrin::updates {

struct MinisignPublicKey {
  std::string key_id;      // 8 bytes
  std::string public_key;  // 32 bytes
};

// `setting` is the build's key: the base64 text of the two-line public-key
// file (a comment line and the key line).
[[nodiscard]] Result<MinisignPublicKey> parse_minisign_public_key(std::string_view setting);

// Verifies `bytes` against the four-line signature file `signature_file` and
// requires its trusted comment to name `version`. The error texts say what
// failed, never echo the signature.
[[nodiscard]] Status verify_minisign(std::string_view bytes, std::string_view signature_file,
                                     const MinisignPublicKey& key, std::string_view version);

}  // namespace velutrin::updates
