#include "updates/install_location.h"

#include <algorithm>

#include "common/full_path.h"

namespace velutrin::updates {

namespace {

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view text) {
  std::string out(text);
  std::ranges::transform(out, out.begin(), ascii_lower);
  return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

std::vector<std::filesystem::path> components(const std::filesystem::path& path) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : path.lexically_normal()) {
    if (!part.empty()) out.push_back(part);
  }
  return out;
}

}  // namespace

Result<ParsedUrl> parse_url(std::string_view url) {
  const std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos || scheme_end == 0) return fail("not an absolute URL");
  ParsedUrl out;
  out.scheme = lower(url.substr(0, scheme_end));
  std::string_view rest = url.substr(scheme_end + 3);
  const std::size_t authority_end = rest.find_first_of("/?#");
  std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    out.has_user_info = true;
    authority.remove_prefix(at + 1);
  }
  if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    if (port.empty() || !std::ranges::all_of(port, [](char c) { return c >= '0' && c <= '9'; })) {
      return fail("bad port");
    }
    const std::string_view digits = port.substr(std::min(port.find_first_not_of('0'), port.size()));
    const bool is_default = (out.scheme == "https" && digits == "443") || (out.scheme == "http" && digits == "80");
    if (!is_default) out.port = std::string(port);
    authority = authority.substr(0, colon);
  }
  if (authority.empty()) return fail("no host");
  out.host = lower(authority);
  if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  const std::size_t question = rest.find('?');
  out.path = std::string(rest.substr(0, question));
  if (out.path.empty()) out.path = "/";
  if (question != std::string_view::npos) out.query = std::string(rest.substr(question + 1));
  return out;
}

Result<std::vector<std::string>> mirror_download_urls(std::string_view url,
                                                      const std::vector<std::string>& mirror_hosts) {
  const auto parsed = parse_url(url);
  if (!parsed || parsed->scheme != "https" || parsed->has_user_info || !parsed->port.empty() ||
      parsed->path != kInstallerPath || mirror_hosts.empty()) {
    return fail(std::string(kUntrustedDownload));
  }
  const auto mirror = std::ranges::find_if(
      mirror_hosts, [&](const std::string& host) { return equal_ignoring_ascii_case(host, parsed->host); });
  if (mirror == mirror_hosts.end()) return fail(std::string(kUntrustedDownload));
  const auto rebuilt = [&](std::string_view host) {
    std::string out = "https://" + lower(host) + parsed->path;
    if (!parsed->query.empty()) out += "?" + parsed->query;
    return out;
  };
  std::vector<std::string> candidates{rebuilt(parsed->host)};
  for (auto next = std::next(mirror); next != mirror_hosts.end(); ++next) candidates.push_back(rebuilt(*next));
  return candidates;
}

Result<std::filesystem::path> check_install_location(const std::filesystem::path& executable,
                                                     const std::filesystem::path& runtime_dir,
                                                     std::string_view executable_name) {
  const auto refuse = [] { return fail(std::string(kUnsafeLocation)); };
  const std::filesystem::path folder = executable.parent_path();
  const auto root = full_path_root(folder);
  if (!root) return refuse();
  const auto parts = components(folder);
  const auto root_parts = components(*root);
  if (parts.size() <= root_parts.size()) return refuse();
  const std::u16string name = executable.filename().u16string();
  if (name.size() != executable_name.size() ||
      !std::equal(name.begin(), name.end(), executable_name.begin(), [](char16_t a, char b) {
        return a < 0x80 && ascii_lower(static_cast<char>(a)) == ascii_lower(b);
      })) {
    return refuse();
  }
  if (folder.u16string().find_first_of(u"\r\n\"") != std::u16string::npos) return refuse();
  if (parts != components(runtime_dir)) return refuse();
  return folder;
}

}  // namespace velutrin::updates
