// What Windows reads of each program file before it runs it, read back through Windows' own
// functions: the version information (the project's one version number), the manifest (aware
// of each monitor's DPI, the system's common controls, the Windows versions) and the icon; for
// every program and for the setup.
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which they build on.
#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialmeter_version.h"
#include "tests/win32/wine_util.h"

namespace dialmeter::wine_test {
namespace {

struct ProgramFile {
    const char* path;
    const wchar_t* name;
    // The setup's manifest and icon are NSIS's, made from the same choices.
    bool setup = false;
};

std::ostream& operator<<(std::ostream& out, const ProgramFile& program) {
    return out << program.path;
}

std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

class program_resources : public testing::TestWithParam<ProgramFile> {
  protected:
    void SetUp() override {
        path_ = full_path(widen(GetParam().path));
        ASSERT_TRUE(file_exists(path_)) << GetParam().path;
        module_ = LoadLibraryExW(path_.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        if (module_ != nullptr) {
            FreeLibrary(module_);
        }
    }

    std::string resource(LPCWSTR type, LPCWSTR id) {
        HRSRC found = FindResourceW(module_, id, type);
        if (found == nullptr) {
            return {};
        }
        HGLOBAL loaded = LoadResource(module_, found);
        const char* bytes = static_cast<const char*>(LockResource(loaded));
        return bytes == nullptr ? std::string()
                                : std::string(bytes, SizeofResource(module_, found));
    }

    std::wstring path_;
    HMODULE module_ = nullptr;
};

TEST_P(program_resources, carry_the_projects_version) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path_.c_str(), &ignored);
    ASSERT_GT(size, 0u) << "no version information";
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(path_.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::string numbers = std::to_string(HIWORD(fixed->dwProductVersionMS)) + "." +
                                std::to_string(LOWORD(fixed->dwProductVersionMS)) + "." +
                                std::to_string(HIWORD(fixed->dwProductVersionLS));
    EXPECT_EQ(numbers, DIALMETER_VERSION);
    EXPECT_EQ(fixed->dwFileVersionMS, fixed->dwProductVersionMS);
    EXPECT_EQ(fixed->dwFileVersionLS, fixed->dwProductVersionLS);

    // The texts Explorer's Details tab shows, in the language the file lists first.
    struct Translation {
        WORD language;
        WORD code_page;
    }* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    wchar_t block[64];
    wsprintfW(block, L"\\StringFileInfo\\%04x%04x\\", translation->language,
              translation->code_page);
    auto text = [&](const wchar_t* key) {
        wchar_t* value = nullptr;
        UINT chars = 0;
        if (!VerQueryValueW(info.data(), (std::wstring(block) + key).c_str(),
                            reinterpret_cast<void**>(&value), &chars) ||
            value == nullptr) {
            return std::wstring();
        }
        return std::wstring(value);
    };
    EXPECT_EQ(text(L"ProductVersion"), widen(DIALMETER_VERSION));
    EXPECT_EQ(text(L"FileVersion"), widen(DIALMETER_VERSION));
    EXPECT_EQ(text(L"ProductName").rfind(L"dialmeter", 0), 0u) << "ProductName";
    EXPECT_EQ(text(L"FileDescription").rfind(GetParam().name, 0), 0u) << "FileDescription";
    if (!GetParam().setup) {
        EXPECT_EQ(text(L"OriginalFilename"), std::wstring(GetParam().name) + L".exe");
    }
}

TEST_P(program_resources, carry_a_manifest_for_each_monitors_dpi) {
    const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    auto has = [&](const char* text) { return manifest.find(text) != std::string::npos; };
    EXPECT_TRUE(
        has("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
            "PerMonitorV2"))
        << manifest;
    // Windows before 10 1703 read dpiAware alone.
    EXPECT_TRUE(
        has("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">"
            "true"))
        << manifest;
    EXPECT_TRUE(has("name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"")) << manifest;
    EXPECT_TRUE(has("level=\"asInvoker\"")) << manifest;
    for (const char* os : {"{e2011457-1546-43c5-a5fe-008deee3d3f0}",     // Vista
                           "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",     // 7
                           "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",     // 8
                           "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",     // 8.1
                           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}) {  // 10 and 11
        EXPECT_TRUE(has((std::string("<supportedOS Id=\"") + os + "\"/>").c_str())) << os;
    }
}

// The icon group Explorer shows: the small, the large and the extra large icon of the
// project's picture (the setup's first group is its own, NSIS's id 103).
TEST_P(program_resources, carry_the_icon) {
    const std::string group = resource(
        MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(GetParam().setup ? 103 : 1));  // RT_GROUP_ICON
    // GRPICONDIR: reserved, type 1, count; then 14 bytes an image, width first (0 is 256).
    ASSERT_GE(group.size(), 6u) << "no icon";
    const int count = static_cast<unsigned char>(group[4]) | static_cast<unsigned char>(group[5])
                                                                 << 8;
    ASSERT_EQ(group.size(), 6u + 14u * static_cast<unsigned>(count));
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        const int width = static_cast<unsigned char>(group[6 + 14 * i]);
        widths.push_back(width == 0 ? 256 : width);
    }
    for (int width : {16, 32, 48, 256}) {
        EXPECT_NE(std::find(widths.begin(), widths.end(), width), widths.end()) << width;
    }
    HICON large = nullptr;
    EXPECT_EQ(ExtractIconExW(path_.c_str(), 0, &large, nullptr, 1), 1u);
    if (large != nullptr) {
        DestroyIcon(large);
    }
}

INSTANTIATE_TEST_SUITE_P(every_program, program_resources,
                         testing::Values(ProgramFile{DIALMETER_METER_EXE, L"dialmeter"},
                                         ProgramFile{DIALMETER_INI_EXE, L"dialmeter-ini"},
                                         ProgramFile{DIALMETER_REPORT_EXE, L"dialmeter-report"},
                                         ProgramFile{DIALMETER_SIM_EXE, L"dialmeter-sim"},
                                         ProgramFile{DIALMETER_SETUP_EXE, L"dialmeter", true}));

}  // namespace
}  // namespace dialmeter::wine_test
