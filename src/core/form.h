// The meter form f: the meter's whole state and its twelve operations. The host creates it,
// raises Load, delivers the timers' ticks and the label's double-clicks one at a time, and
// raises Unload at the end.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"
#include "host/library.h"

namespace dialmeter {

class Form final : public FormEvents {
public:
    // The platform's host facilities and its three libraries, bound by name on first use.
    Form(Host& host, Library& user32, Library& kernel32, Library& rasapi32);

    // The stored total and the log.
    void SaveSapis(float Summ);
    std::string LoadSapis();
    void PrintLogFile(const std::string& strString);

    // The events.
    void Form_Load() override;
    void Form_Unload(int& Cancel) override;
    void Inet_Timer() override;
    void ReDraw_Timer() override;
    void s_DblClick() override;

    // The meter state, in declared order. DayCodes is indexed 1 to 7, Monday first.
    float Total = 0;
    bool Online = false;
    std::string TariffKey;
    float Rate = 0;
    bool LogEnabled = false;
    struct DayCodeTable {
        std::string& operator()(int weekday) { return codes[weekday - 1]; }
        const std::string& operator()(int weekday) const { return codes[weekday - 1]; }
        std::string codes[7];
    } DayCodes;

private:
    bool CheckConnection();
    bool SetTransparency(winapi::HWND hWnd, winapi::BYTE alpha);
    std::int32_t WriteIni(const std::string& strSection, const std::string& strKey,
                          const std::string& strValue);
    std::string ReadIni(const std::string& strSection, const std::string& strKey);

    // (the implementation adds what it needs below)
    Host& host_;
    Library& user32_;
    Library& kernel32_;
    Library& rasapi32_;
};

}  // namespace dialmeter
