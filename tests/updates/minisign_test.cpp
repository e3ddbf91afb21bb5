// The installer signature check: what passes, and each way a signature can
// be wrong.
#include <gtest/gtest.h>

#include "test_signer.h"
#include "updates/minisign.h"

namespace velutrin::updates {
namespace {

using testing::TestSigner;

// Signs a small fake installer with fixed-seed keys and checks which signatures verify_minisign
// accepts for a wanted version. The first two tests parse the signer's key setting and verify with
// that key; the last feeds broken settings to the parser alone. Refusals are checked as a missing
// value, whatever the message.
const std::string kInstaller = "MZ\x90\x00 a test installer";

TEST(Minisign, AcceptsHashedAndPlainSignaturesThatNameTheVersion) {
  const TestSigner signer;
  const auto key = parse_minisign_public_key(signer.public_key_setting());
  ASSERT_TRUE(key.has_value()) << key.error();
  for (const bool hashed : {true, false}) {
    const auto signature = signer.sign(kInstaller, "timestamp:1700000000 file:Velutrin-setup.exe version:1.1.8", hashed);
    const auto checked = verify_minisign(kInstaller, signature, *key, "1.1.8");
    EXPECT_TRUE(checked.has_value()) << checked.error();
  }
}

TEST(Minisign, RefusesEveryMismatch) {
  const TestSigner signer;
  // A different seed under the same key id, so only the signature mathematics can tell this signer
  // apart.
  const TestSigner stranger(9, "KEYID001");
  // The reverse of the stranger: the same seed gives the same key pair, so only the id differs.
  const TestSigner other_id(7, "KEYID002");
  const auto key = *parse_minisign_public_key(signer.public_key_setting());
  const auto good = signer.sign(kInstaller, "version:1.1.8");
  std::string forged_comment = good;
  // The case asks for 1.1.9, so the edited comment names the wanted version and only the signature
  // over the comment can refuse it.
  forged_comment.replace(forged_comment.find("version:1.1.8"), 13, "version:1.1.9");
  struct Case {
    std::string name;
    std::string bytes;
    std::string signature;
    std::string version;
  };
  // 1.1.80 contains 1.1.8, so a plain substring search for the version would wrongly pass it.
  const std::vector<Case> cases{
      {"changed file", kInstaller + "x", good, "1.1.8"},
      {"another key", kInstaller, stranger.sign(kInstaller, "version:1.1.8"), "1.1.8"},
      {"another key id", kInstaller, other_id.sign(kInstaller, "version:1.1.8"), "1.1.8"},
      {"older release replayed", kInstaller, signer.sign(kInstaller, "version:1.1.6"), "1.1.8"},
      {"version only as a prefix", kInstaller, signer.sign(kInstaller, "version:1.1.80"), "1.1.8"},
      {"no version", kInstaller, signer.sign(kInstaller, "timestamp:1"), "1.1.8"},
      {"trusted comment edited", kInstaller, forged_comment, "1.1.9"},
      {"truncated", kInstaller, good.substr(0, good.find("trusted")), "1.1.8"},
      {"empty", kInstaller, "", "1.1.8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(verify_minisign(c.bytes, c.signature, key, c.version).has_value());
  }
}

TEST(Minisign, RejectsAMalformedKeySetting) {
  EXPECT_FALSE(parse_minisign_public_key("").has_value());
  EXPECT_FALSE(parse_minisign_public_key("not base64!").has_value());
  EXPECT_FALSE(parse_minisign_public_key(encode_base64("one line only")).has_value());
  // Both base64 layers decode here, but the inner line holds 8 bytes where a full key line has 42:
  // 2 of algorithm, 8 of id and 32 of key.
  EXPECT_FALSE(parse_minisign_public_key(encode_base64("comment\n" + encode_base64("Ed short") + "\n")).has_value());
}

}  // namespace
}  // namespace velutrin::updates
