// Windows port list: the devices of the Ports and Modem classes through SetupAPI (a USB
// modem's ports are often of the Modem class), then any COM port that only the registry's
// SERIALCOMM map knows (virtual ports; Wine's mapped ports). No Qt Serial Port here.

#include "text/win32_text.h"
// After windows.h:
#include <devguid.h>
#include <setupapi.h>

#include "ports/port_list.h"

#include <algorithm>
#include <cwctype>
#include <set>
#include <string_view>

namespace talvero::ports {

namespace {

using text::win32::to_utf8;

std::wstring upper(std::wstring s)
{
    for (wchar_t& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

std::wstring registry_string(HKEY key, const wchar_t* value)
{
    wchar_t buf[256];
    DWORD size = sizeof buf - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) != ERROR_SUCCESS ||
        type != REG_SZ)
        return {};
    buf[size / sizeof(wchar_t)] = L'\0';
    return buf;
}

std::wstring device_property(HDEVINFO set, SP_DEVINFO_DATA& dev, DWORD property)
{
    wchar_t buf[512];
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &dev, property, &type, reinterpret_cast<BYTE*>(buf),
                                           sizeof buf - sizeof(wchar_t), nullptr))
        return {};
    buf[511] = L'\0';
    return buf;  // for a REG_MULTI_SZ (hardware ids) the first string
}

// "VID_1E0E" -> 0x1E0E in an id such as USB\VID_1E0E&PID_9206&MI_02.
std::optional<unsigned> hex_field(std::wstring_view id, std::wstring_view tag, std::size_t digits)
{
    const std::size_t at = id.find(tag);
    if (at == std::wstring_view::npos || at + tag.size() + digits > id.size()) return std::nullopt;
    unsigned v = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const wchar_t c = id[at + tag.size() + i];
        v <<= 4;
        if (c >= L'0' && c <= L'9')
            v |= static_cast<unsigned>(c - L'0');
        else if (c >= L'A' && c <= L'F')
            v |= static_cast<unsigned>(c - L'A' + 10);
        else if (c >= L'a' && c <= L'f')
            v |= static_cast<unsigned>(c - L'a' + 10);
        else
            return std::nullopt;
    }
    return v;
}

void add_class(const GUID& guid, std::vector<PortInfo>& ports, std::set<std::wstring>& seen)
{
    const HDEVINFO set = SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA dev{};
    dev.cbSize = sizeof dev;
    for (DWORD i = 0; SetupDiEnumDeviceInfo(set, i, &dev); ++i) {
        const HKEY key = SetupDiOpenDevRegKey(set, &dev, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        const std::wstring name = registry_string(key, L"PortName");
        RegCloseKey(key);
        // LPT ports share the Ports class.
        if (!upper(name).starts_with(L"COM") || !seen.insert(upper(name)).second) continue;

        PortInfo info;
        info.name = to_utf8(name);
        std::wstring friendly = device_property(set, dev, SPDRP_FRIENDLYNAME);
        // "SimTech HS-USB AT Port 9001 (COM5)": the port's own name is in the list already.
        if (const auto paren = friendly.rfind(L" (" + name + L")"); paren != std::wstring::npos)
            friendly.erase(paren);
        info.description = to_utf8(friendly.empty() ? device_property(set, dev, SPDRP_DEVICEDESC) : friendly);
        info.manufacturer = to_utf8(device_property(set, dev, SPDRP_MFG));
        const std::wstring hw = upper(device_property(set, dev, SPDRP_HARDWAREID));
        if (auto v = hex_field(hw, L"VID_", 4)) info.vendor_id = static_cast<std::uint16_t>(*v);
        if (auto p = hex_field(hw, L"PID_", 4)) info.product_id = static_cast<std::uint16_t>(*p);
        if (auto mi = hex_field(hw, L"MI_", 2)) info.interface_number = static_cast<int>(*mi);
        // USB\VID_xxxx&PID_yyyy\<serial> names the device by its serial number, unless
        // Windows made the last part up (it then holds '&').
        wchar_t instance[512];
        if (SetupDiGetDeviceInstanceIdW(set, &dev, instance, 512, nullptr)) {
            const std::wstring_view id(instance);
            const std::size_t slash = id.rfind(L'\\');
            if (id.starts_with(L"USB\\") && !info.interface_number && slash != std::wstring_view::npos &&
                id.substr(slash + 1).find(L'&') == std::wstring_view::npos)
                info.serial_number = to_utf8(id.substr(slash + 1));
        }
        ports.push_back(std::move(info));
    }
    SetupDiDestroyDeviceInfoList(set);
}

}  // namespace

std::vector<PortInfo> list_serial_ports()
{
    std::vector<PortInfo> ports;
    std::set<std::wstring> seen;
    add_class(GUID_DEVCLASS_PORTS, ports, seen);
    add_class(GUID_DEVCLASS_MODEM, ports, seen);

    HKEY map = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) ==
        ERROR_SUCCESS) {
        std::vector<std::wstring> extra;
        for (DWORD i = 0;; ++i) {
            wchar_t value_name[256];
            DWORD name_len = 256;
            wchar_t data[64];
            DWORD data_size = sizeof data - sizeof(wchar_t);
            DWORD type = 0;
            const LONG rc = RegEnumValueW(map, i, value_name, &name_len, nullptr, &type,
                                          reinterpret_cast<BYTE*>(data), &data_size);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
            data[data_size / sizeof(wchar_t)] = L'\0';
            if (seen.insert(upper(data)).second) extra.emplace_back(data);
        }
        RegCloseKey(map);
        // The map has no order of its own: COM2 before COM10.
        std::sort(extra.begin(), extra.end(), [](const std::wstring& a, const std::wstring& b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        for (const std::wstring& name : extra) {
            PortInfo info;
            info.name = to_utf8(name);
            ports.push_back(std::move(info));
        }
    }
    return ports;
}

std::vector<std::string> virtual_serial_ports(const std::string&)
{
    return {};
}

}  // namespace talvero::ports
