/*
 * Checks the path from the user's settings to a shown text: which language is chosen, how a text
 * is looked up in that language, how its arguments are put in and which plural form a number
 * takes. The first tests hand plain values to functions and compare results, so they need no
 * set-up. The Translated tests call use_language first, since tr, trn and their filling variants
 * take no language and answer from the one last set. The last test reads the embedded catalogues
 * directly, without choosing a language.
 */
#include "text/translation.h"

#include <gtest/gtest.h>

#include <string>

#include "text/embedded_catalogues.h"
#include "text/language.h"
#include "text/mo_catalogue.h"

namespace dialmeter {
namespace {

// gettext's reading of the environment: LANGUAGE, LC_ALL, LC_MESSAGES, LANG.
TEST(posix_language, follows_gettexts_variables) {
    // A field left out of a row keeps its default, so a row names just the variables it is about.
    // Designated initialisers must follow the order of the struct's members: language, lc_all,
    // lc_messages, lang.
    const struct {
        PosixLanguageEnvironment environment;
        Language expected;
    } rows[] = {
        {{.lang = "en_US.UTF-8"}, Language::en},
        {{.lang = "ru_RU.UTF-8"}, Language::ru},
        {{.lang = "C.UTF-8"}, Language::none},
        {{.lang = "de_DE.UTF-8"}, Language::none},
        {{}, Language::none},
        {{.lang = "POSIX"}, Language::none},
        // LC_ALL before LC_MESSAGES before LANG; an empty one counts as unset.
        {{.lc_all = "ru_RU.UTF-8", .lc_messages = "en_US.UTF-8", .lang = "en_US"}, Language::ru},
        {{.lc_all = "", .lc_messages = "ru_UA.KOI8-U", .lang = "en_US.UTF-8"}, Language::ru},
        {{.lc_messages = "C", .lang = "ru_RU.UTF-8"}, Language::none},
        // LANGUAGE comes first, a list whose first entry with a catalogue wins...
        {{.language = "ru", .lc_all = "en_US.UTF-8"}, Language::ru},
        {{.language = "uk:ru", .lang = "de_DE.UTF-8"}, Language::ru},
        {{.language = "de:en_GB:ru", .lang = "ru_RU.UTF-8"}, Language::en},
        {{.language = ":ru_RU@latin", .lang = "de_DE.UTF-8"}, Language::ru},
        // ...and one without any speaks the program's own texts, not the locale's.
        {{.language = "de:fr", .lang = "ru_RU.UTF-8"}, Language::none},
        {{.language = "C:ru", .lang = "en_US.UTF-8"}, Language::none},
        // The C locale ignores LANGUAGE.
        {{.language = "ru", .lc_all = "C"}, Language::none},
        {{.language = "ru", .lang = "C.UTF-8"}, Language::none},
        {{.language = "ru"}, Language::none},
        {{.language = "en", .lc_all = "ru_RU.UTF-8"}, Language::en},
    };
    for (const auto& row : rows) {
        const PosixLanguageEnvironment& e = row.environment;
        // The rows have no names, so a failure prints all four variables to tell which row it was.
        EXPECT_EQ(posix_language(e), row.expected)
            << "LANGUAGE=" << e.language << " LC_ALL=" << e.lc_all
            << " LC_MESSAGES=" << e.lc_messages << " LANG=" << e.lang;
    }
}

// The first argument is a list like gettext's LANGUAGE, the second the system's languages in order
// of preference. A LANGUAGE without a catalogue ends the search: "de" gives none although the
// second list offers ru-RU. In both lists entries without a catalogue are passed over, so "uk:ru"
// reaches ru.
TEST(windows_language, takes_language_then_the_preferred_ui_languages) {
    EXPECT_EQ(windows_language("", {"ru-RU", "en-US"}), Language::ru);
    EXPECT_EQ(windows_language("", {"de-DE", "en-GB"}), Language::en);
    EXPECT_EQ(windows_language("", {"de-DE", "fr-FR"}), Language::none);
    EXPECT_EQ(windows_language("", {}), Language::none);
    EXPECT_EQ(windows_language("en", {"ru-RU"}), Language::en);
    EXPECT_EQ(windows_language("uk:ru", {"en-US"}), Language::ru);
    EXPECT_EQ(windows_language("de", {"ru-RU"}), Language::none);
}

// Case does not matter, and the code must be the whole part before "_", "-", "." or "@": "rus"
// begins with "ru" but is no match.
TEST(language_of, reads_the_language_before_territory_codeset_and_modifier) {
    EXPECT_EQ(language_of("ru"), Language::ru);
    EXPECT_EQ(language_of("RU_ru.utf8"), Language::ru);
    EXPECT_EQ(language_of("en@quot"), Language::en);
    EXPECT_EQ(language_of("en-US"), Language::en);
    EXPECT_EQ(language_of("rus"), Language::none);
    EXPECT_EQ(language_of("e"), Language::none);
    EXPECT_EQ(language_of(""), Language::none);
}

TEST(fill, puts_arguments_in_order_or_by_number) {
    EXPECT_EQ(fill("cannot read %s: %s", {"Data.ini", "denied"}), "cannot read Data.ini: denied");
    EXPECT_EQ(fill("%2$s, %1$s", {"a", "b"}), "b, a");
    EXPECT_EQ(fill("100%% of %s", {"it"}), "100% of it");
    // A placeholder without an argument becomes nothing, whether it is counted in order or asks
    // for a number past the last argument.
    EXPECT_EQ(fill("%s and %s", {"one"}), "one and ");
    EXPECT_EQ(fill("%3$s", {"a"}), "");
    // Only "%s", its numbered form and "%%" are special; "%d" and a lone "%" stay as they are, and
    // the unused argument is dropped.
    EXPECT_EQ(fill("50% %d %", {"x"}), "50% %d %");
    // trf takes values of mixed types and turns them into text before filling.
    EXPECT_EQ(trf("%s of %s", 3, std::string("7")), "3 of 7");
}

TEST(plural_value, evaluates_cs_operators) {
    // For 11 the first test fails because 11%100 is 11, and 11%10 is 1, outside 2 to 4, so the
    // form is 2. 112 ends in 2, but 112%100 is 12, neither below 10 nor at least 20, so it is 2 as
    // well, while 122 leaves 22 and gives 1.
    const char* russian =
        "(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2)";
    const unsigned long forms[][2] = {{1, 0},  {2, 1},  {5, 2},   {11, 2},  {14, 2},
                                      {21, 0}, {24, 1}, {112, 2}, {122, 1}, {0, 2}};
    for (const auto& row : forms) {
        EXPECT_EQ(plural_value(russian, row[0]), row[1]) << row[0];
    }
    EXPECT_EQ(plural_value("n != 1", 1), 0u);
    EXPECT_EQ(plural_value("n != 1", 7), 1u);
    EXPECT_EQ(plural_value("0", 7), 0u);
    // With n = 2 the parentheses are false, so "!" makes 1; 1 + 2 * 2 - 1 is 4. Binding "!" or "*"
    // wrongly would change the sum.
    EXPECT_EQ(plural_value("!(n > 2) + n * 2 - 1", 2), 4u);
    // Division and remainder by zero count as 0 here, so a catalogue's rule cannot stop the
    // program.
    EXPECT_EQ(plural_value("n / 0 + n % 0", 5), 0u);
    // In order: no expression, a condition without branches, one without its ":" part, an unclosed
    // and an unopened parenthesis, an unknown name, two operators in a row, and text left over
    // after a complete expression.
    for (const char* broken : {"", "n ?", "n ? 1", "(n", "n)", "x", "n == == 1", "1 2"}) {
        EXPECT_FALSE(plural_value(broken, 1)) << broken;
    }
    // A deeply nested text is refused, not followed to the end of the stack.
    EXPECT_FALSE(plural_value(std::string(100000, '(') + "n" + std::string(100000, ')'), 1));
    // The limit has to count prefix operators too, not parentheses alone.
    EXPECT_FALSE(plural_value(std::string(100000, '!') + "n", 1));
}

// The catalogues the build embedded: every program speaks from them.
class Translated : public ::testing::Test {
  protected:
    // The chosen language outlives a test, so it is put back after each one, also when an
    // assertion has failed.
    void TearDown() override { use_language(Language::none); }
};

// The texts in the code serve as keys and come in two languages, Russian and English. A key is
// therefore translated in one language and returned unchanged in the other, and with
// Language::none both come back as written.
TEST_F(Translated, the_meter_and_the_tools_in_each_language) {
    use_language(Language::none);
    EXPECT_STREQ(tr("Очистка памяти"), "Очистка памяти");
    EXPECT_STREQ(tr("start given twice"), "start given twice");

    use_language(Language::en);
    EXPECT_EQ(used_language(), Language::en);
    EXPECT_STREQ(tr("Очистка памяти"), "Clear memory");
    EXPECT_STREQ(tr("Да"), "Yes");
    EXPECT_STREQ(tr("start given twice"), "start given twice");
    EXPECT_EQ(trf("Расход с последнего обнуления: %s при лимите %s", "500,12", "500,00"),
              "Spent since the last reset: 500,12 against a limit of 500,00");

    use_language(Language::ru);
    EXPECT_STREQ(tr("Очистка памяти"), "Очистка памяти");
    EXPECT_STREQ(tr("start given twice"), "start указан дважды");
    EXPECT_STREQ(tr("a text no catalogue has"), "a text no catalogue has");
    EXPECT_STREQ(tr(""), "");
}

TEST_F(Translated, plural_forms_follow_each_languages_rule) {
    const char* one =
        "added the charge of %s that %s earlier run could not store to the total in %s";
    const char* many =
        "added the charge of %s that %s earlier runs could not store to the total in %s";
    use_language(Language::none);
    // Without a catalogue the choice is the English one: the singular for 1 and the plural for the
    // rest, 21 included.
    EXPECT_STREQ(trn(one, many, 1), one);
    EXPECT_STREQ(trn(one, many, 21), many);
    use_language(Language::ru);
    // Russian: 1 and 21 take the first form, 2 to 4 the second, 5 and 11 the third.
    const std::string first = trn(one, many, 1);
    // The first form is held as a std::string, so these two checks compare characters and not
    // pointers.
    EXPECT_EQ(trn(one, many, 21), first);
    EXPECT_NE(trn(one, many, 2), first);
    EXPECT_STREQ(trn(one, many, 3), trn(one, many, 2));
    EXPECT_STRNE(trn(one, many, 5), trn(one, many, 2));
    EXPECT_STREQ(trn(one, many, 11), trn(one, many, 5));
    // The count is given twice: the first 2 picks the plural form, the second fills the "%s" that
    // shows it.
    EXPECT_EQ(trnf(one, many, 2, "1,50", 2, "Data.ini"),
              "к итогу в Data.ini добавлен расход 1,50, который 2 прежних запуска не смогли "
              "сохранить");
}

TEST(embedded_catalogues, are_read_whole) {
    for (Language language : {Language::en, Language::ru}) {
        const std::optional<MoCatalogue> catalogue =
            MoCatalogue::read(embedded_catalogue(language));
        // Stops the test here on failure, because the lines below dereference the catalogue.
        ASSERT_TRUE(catalogue) << language_code(language);
        EXPECT_GT(catalogue->size(), 10u);
        // Each catalogue must name its own language in its header, so two embedded under each
        // other's language would be noticed.
        EXPECT_NE(catalogue->header().find("Language: " + std::string(language_code(language))),
                  std::string_view::npos);
        EXPECT_NE(catalogue->header().find("charset=UTF-8"), std::string_view::npos);
    }
    EXPECT_TRUE(embedded_catalogue(Language::none).empty());
}

}  // namespace
}  // namespace dialmeter
