// Shell shortcuts through COM's IShellLinkW and IPersistFile.
#include "platform/shell_link.h"

#include <windows.h>
#include <objbase.h>
#include <objidl.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include "platform/windows/com_apartment.h"
#include "platform/windows/error_text.h"
#include "platform/windows/wide_string.h"

namespace velutrin::platform {

namespace {

using Microsoft::WRL::ComPtr;

Status checked(HRESULT result) {
  if (SUCCEEDED(result)) return ok();
  return fail(windows::win32_error_text(static_cast<unsigned long>(result)));
}

std::wstring wide(const std::filesystem::path& path) { return path.wstring(); }

class ComShellLinks final : public ShellLinks {
 public:
  Status save(const std::filesystem::path& link, const ShellLinkSpec& spec) override {
    const windows::ComApartment apartment(COINIT_APARTMENTTHREADED);
    if (!apartment.usable()) return checked(apartment.result());
    ComPtr<IShellLinkW> shell_link;
    auto status = checked(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&shell_link)));
    const std::wstring description = windows::to_wide(spec.description);
    const std::wstring arguments = windows::to_wide(spec.arguments);
    if (status) status = checked(shell_link->SetPath(wide(spec.target).c_str()));
    if (status) status = checked(shell_link->SetArguments(arguments.c_str()));
    if (status) status = checked(shell_link->SetWorkingDirectory(wide(spec.working_folder).c_str()));
    if (status) status = checked(shell_link->SetDescription(description.c_str()));
    if (status) status = checked(shell_link->SetIconLocation(wide(spec.icon_path).c_str(), spec.icon_index));
    ComPtr<IPersistFile> file;
    if (status) status = checked(shell_link.As(&file));
    if (status) status = checked(file->Save(wide(link).c_str(), TRUE));
    return status;
  }

  Result<ShellLinkSpec> load(const std::filesystem::path& link) const override {
    const windows::ComApartment apartment(COINIT_APARTMENTTHREADED);
    if (!apartment.usable()) return fail(windows::win32_error_text(static_cast<unsigned long>(apartment.result())));
    ComPtr<IShellLinkW> shell_link;
    auto status = checked(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&shell_link)));
    ComPtr<IPersistFile> file;
    if (status) status = checked(shell_link.As(&file));
    if (status) status = checked(file->Load(wide(link).c_str(), STGM_READ));
    ShellLinkSpec spec;
    wchar_t buffer[MAX_PATH * 4] = {};
    const int size = static_cast<int>(std::size(buffer));
    if (status) status = checked(shell_link->GetPath(buffer, size, nullptr, SLGP_RAWPATH));
    if (status) spec.target = std::filesystem::path(std::wstring(buffer));
    if (status) status = checked(shell_link->GetArguments(buffer, size));
    if (status) spec.arguments = windows::from_wide(buffer);
    if (status) status = checked(shell_link->GetWorkingDirectory(buffer, size));
    if (status) spec.working_folder = std::filesystem::path(std::wstring(buffer));
    if (status) status = checked(shell_link->GetDescription(buffer, size));
    if (status) {
      spec.description = windows::from_wide(buffer);
    }
    int icon = 0;
    if (status) status = checked(shell_link->GetIconLocation(buffer, size, &icon));
    if (status) {
      spec.icon_path = std::filesystem::path(std::wstring(buffer));
      spec.icon_index = icon;
    }
    if (!status) return std::unexpected(std::move(status.error()));
    return spec;
  }
};

}  // namespace

std::unique_ptr<ShellLinks> make_shell_links() { return std::make_unique<ComShellLinks>(); }

}  // namespace velutrin::platform
