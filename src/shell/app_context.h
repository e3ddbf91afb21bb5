// The program's compiled-in configuration: identity, the windows created at
// start, the page grants, the update endpoints and the embedded pages. Built
// once at start and never changed; it is not the user's settings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/host.h"
#include "shell/asset_store.h"

namespace velutrin::shell {

struct SemanticVersion {
  std::uint64_t major{0};
  std::uint64_t minor{0};
  std::uint64_t patch{0};
  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "1.1.7" (an optional "-pre" or "+build" tail is accepted and ignored).
Result<SemanticVersion> parse_semantic_version(std::string_view text);

struct PackageInfo {
  std::string name;  // "Velutrin"
  SemanticVersion version;
  std::string crate_name;  // "velutrin"
  std::string authors;
  std::string description;
};

struct Identity {
  std::string product_name;  // "Velutrin"
  std::string version;       // "1.1.7"
  std::string identifier;    // "com.velutrin"
};

// Used only while the pages are developed; a release build never reads it.
struct DevelopmentServer {
  std::string host;
  std::uint16_t port{0};
  std::string path;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;  // mirror 1 first, then mirror 2
  std::string public_key;              // minisign public key, base64 of the key file
  std::string windows_install_mode;    // "passive"
};

// The labels whose pages may use the framework's own operations beyond
// event subscription, and which ones.
platform::PageGrants page_grants();

struct AppContext {
  Identity identity;
  PackageInfo package;
  DevelopmentServer dev_server;
  std::string built_pages_folder;  // "../dist"
  std::vector<platform::WindowSpec> windows;  // created hidden at start, in order
  UpdaterSettings updater;
  // The maker's web site, which the tray's Website entry opens.
  std::string website;
  platform::PageGrants grants;
  std::vector<std::uint8_t> default_icon_rgba;  // 32 x 32, rows top to bottom
  AssetStore assets;
};

inline constexpr std::uint32_t default_icon_side = 32;

// Builds the record; fails when a constant of the build (the version, the
// development server address) does not parse.
Result<AppContext> build_app_context(AssetStore assets);

// The identity alone, as the context holds it: a launch needs it to find the
// running instance before it builds anything else.
Identity app_identity();

}  // namespace velutrin::shell
