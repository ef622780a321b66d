#include "platform/posix/posix_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string>

#include "settings/numbers.h"

namespace dialmeter {
namespace {

constexpr const char* kNarrowNoBreakSpace = "\xE2\x80\xAF";

struct LocaleRow {
    const char* name;
    NumberSettings numbers;
    const char* date;  // 2007-07-03
    const char* time;  // 21:05:07.250
};

const LocaleRow kLocales[] = {
    {"C", {".", "", {}, false, 1}, "07/03/07", "21:05:07"},
    {"en_US.UTF-8", {".", ",", {3}, true, 1}, "07/03/2007", "09:05:07 PM"},
    {"de_DE.UTF-8", {",", ".", {3}, true, 1}, "03.07.2007", "21:05:07"},
    {"ru_RU.UTF-8", {",", kNarrowNoBreakSpace, {3}, true, 1}, "03.07.2007", "21:05:07"},
};

void PrintTo(const LocaleRow& row, std::ostream* out) {
    *out << row.name;
}

class EachLocale : public ::testing::TestWithParam<LocaleRow> {};

TEST_P(EachLocale, gives_its_number_date_and_time_forms) {
    const LocaleRow& row = GetParam();
    PosixLocale locale(row.name);
    if (!locale.ok()) {
        GTEST_SKIP() << "the locale " << row.name << " is not generated here";
    }
    EXPECT_EQ(locale.number_settings(), row.numbers);
    EXPECT_EQ(locale.short_date_text({2007, 7, 3}), row.date);
    EXPECT_EQ(locale.long_time_text({21, 5, 7, 250}), row.time);
}

INSTANTIATE_TEST_SUITE_P(PosixLocale, EachLocale, ::testing::ValuesIn(kLocales),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('.'));
                         });

TEST(PosixLocale, russian_figure_groups_with_a_narrow_no_break_space) {
    PosixLocale locale("ru_RU.UTF-8");
    if (!locale.ok()) {
        GTEST_SKIP() << "the locale ru_RU.UTF-8 is not generated here";
    }
    EXPECT_EQ(figure_text(1234567.5f, locale.number_settings()),
              "1\xE2\x80\xAF"
              "234\xE2\x80\xAF"
              "567,50");
    EXPECT_EQ(FormatSingle(3141.593f, locale.number_settings()), "3141,593");
}

TEST(PosixLocale, missing_locale_gives_the_C_forms) {
    PosixLocale locale("xx_XX.UTF-8");
    EXPECT_FALSE(locale.ok());
    EXPECT_EQ(locale.number_settings(), kLocales[0].numbers);
    EXPECT_EQ(locale.short_date_text({2007, 7, 3}), "07/03/07");
}

// Sets environment variables for one test and restores them after it.
class Environment : public ::testing::Test {
  protected:
    void set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    void TearDown() override {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

bool generated(const char* name) {
    return PosixLocale(name).ok();
}

TEST_F(Environment, categories_follow_their_variables) {
    if (!generated("de_DE.UTF-8") || !generated("en_US.UTF-8")) {
        GTEST_SKIP() << "the locales de_DE.UTF-8 and en_US.UTF-8 are not both generated here";
    }
    set("LC_ALL", nullptr);
    set("LANG", "en_US.UTF-8");
    set("LC_NUMERIC", "de_DE.UTF-8");
    set("LC_TIME", nullptr);
    PosixLocale locale;
    EXPECT_TRUE(locale.ok());
    EXPECT_EQ(locale.number_settings().decimal_separator, ",");
    EXPECT_EQ(locale.short_date_text({2007, 7, 3}), "07/03/2007");

    set("LC_ALL", "de_DE.UTF-8");
    EXPECT_EQ(PosixLocale().short_date_text({2007, 7, 3}), "03.07.2007");
}

TEST_F(Environment, a_missing_locale_falls_back_to_C_per_category) {
    if (!generated("de_DE.UTF-8")) {
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not generated here";
    }
    set("LC_ALL", nullptr);
    set("LANG", nullptr);
    set("LC_NUMERIC", "de_DE.UTF-8");
    set("LC_TIME", "xx_XX.UTF-8");
    PosixLocale locale;
    EXPECT_FALSE(locale.ok());
    EXPECT_EQ(locale.number_settings().decimal_separator, ",");
    EXPECT_EQ(locale.short_date_text({2007, 7, 3}), "07/03/07");
}

TEST_F(Environment, the_process_locale_stays_as_it_was) {
    set("LC_ALL", "ru_RU.UTF-8");
    std::string before = std::setlocale(LC_ALL, nullptr);
    PosixLocale locale;
    locale.number_settings();
    locale.short_date_text({2007, 7, 3});
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

}  // namespace
}  // namespace dialmeter
