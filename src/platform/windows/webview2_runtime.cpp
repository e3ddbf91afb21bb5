/*
 * Prepares what an embedded WebView2 needs: it checks for an installed runtime, makes the folder
 * for its data and starts the creation of the environment. The folder returned by
 * webview2_data_folder is meant to be passed to start_webview2_environment. That last step is
 * asynchronous, so its outcome arrives in two places: the returned Status and the `done` callback.
 */
#include "platform/windows/webview2_runtime.h"

#include <filesystem>
#include <system_error>

#include "platform/environment.h"
#include "platform/error_code_text.h"
#include "platform/windows/com_callback.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform::windows {

std::optional<std::string> webview2_runtime_version() {
  LPWSTR version = nullptr;
  const HRESULT result = GetAvailableCoreWebView2BrowserVersionString(nullptr, &version);
  // Older loaders answer S_OK with no version when nothing is installed.
  std::optional<std::string> found;
  if (SUCCEEDED(result) && version != nullptr) found = from_wide(version);
  // The loader allocated the string, so it is freed once from_wide has made its copy.
  // CoTaskMemFree accepts null, which covers the failed call.
  CoTaskMemFree(version);
  return found;
}

Result<std::wstring> webview2_data_folder(std::string_view app_identifier) {
  const auto local = system_environment().known_folder(KnownFolder::local_app_data);
  if (!local) return fail("the local application data folder is unknown");
  // The identifier must be a relative name: "demo" gives demo\WebView2 below the local folder,
  // while an absolute path would replace that folder altogether.
  const std::filesystem::path folder = *local / std::filesystem::path(to_wide(app_identifier)) / L"WebView2";
  std::error_code error;
  // A folder that already exists is no error, so this can run at every start.
  std::filesystem::create_directories(folder, error);
  if (error) return fail("cannot create " + from_wide(folder.wstring()) + ": " + error_code_text(error));
  return folder.wstring();
}

// An ok result says only that creation has begun; the environment or a later failure reaches
// `done`. WebView2 calls back on the calling thread, which therefore has to keep pumping messages.
Status start_webview2_environment(const std::wstring& data_folder, EnvironmentDone done) {
  auto handler = ComCallback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                             IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                             ICoreWebView2Environment*>::make(
      [done](HRESULT result, ICoreWebView2Environment* environment) {
        if (FAILED(result) || environment == nullptr) {
          done(fail(win32_error_text(static_cast<unsigned long>(result))));
        } else {
          done(environment);
        }
        // The failure has already gone to `done`, so the callback itself still reports success to
        // WebView2.
        return S_OK;
      });
  const HRESULT started =
      CreateCoreWebView2EnvironmentWithOptions(nullptr, data_folder.c_str(), nullptr, handler.Get());
  if (FAILED(started)) return fail(win32_error_text(static_cast<unsigned long>(started)));
  return ok();
}

}  // namespace velutrin::platform::windows
