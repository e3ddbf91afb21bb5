#include "api/account_token.h"

#include <array>

#include "common/unicode.h"

namespace velutrin::api {

const std::string_view kAccountRequiredMessage =
    "Нужен аккаунт Velutrin. Откройте Настройки -> Аккаунт и нажмите \"Войти через сайт\". После входа "
    "приложение получит токен автоматически.";

Result<std::string> get_api_token(const config::SettingsStore& settings) {
  const std::string token(unicode::trim(settings.load().general.api_token));
  if (token.empty()) return fail(std::string(kAccountRequiredMessage));
  return token;
}

bool is_account_error(std::string_view text) {
  static constexpr std::array<std::string_view, 4> markers = {
      "Нужен аккаунт Velutrin", "API token is missing", "Invalid or expired token", "Invalid token"};
  for (const auto marker : markers) {
    if (text.find(marker) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace velutrin::api
