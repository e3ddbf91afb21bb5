/*
 * Builds the service addresses from the build's host names and checks a set of addresses before
 * use. The check returns the first failure it meets, and ServiceClient keeps that result for all
 * its requests.
 */
#include "api/service_endpoints.h"

#include "common/build_settings.h"

namespace velutrin::api {

ServiceEndpoints production_endpoints() {
  ServiceEndpoints endpoints;
  endpoints.api_url = "https://" + std::string(build::service_host) + std::string(kApiPath);
  endpoints.grammar_url = "https://" + std::string(build::grammar_host) + std::string(kGrammarCheckPath);
  endpoints.site_origin = "https://" + std::string(build::site_host);
  return endpoints;
}

namespace {

bool is_https_with_host(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (!url.starts_with(scheme)) return false;
  const std::string_view rest = url.substr(scheme.size());
  return !rest.empty() && rest.front() != '/';
}

}  // namespace

Status check_endpoints(const ServiceEndpoints& endpoints) {
  if (!is_https_with_host(endpoints.api_url)) return fail("the web service address must be https");
  if (!is_https_with_host(endpoints.grammar_url)) return fail("the grammar service address must be https");
  if (!is_https_with_host(endpoints.site_origin)) return fail("the web site address must be https");
  const std::string_view host = std::string_view(endpoints.site_origin).substr(8);
  if (host.find_first_of("/?#@ ") != std::string_view::npos) {
    return fail("the web site address must be an origin without a path");
  }
  return ok();
}

}  // namespace velutrin::api
