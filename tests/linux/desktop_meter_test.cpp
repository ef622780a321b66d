// The meter end to end on both Linux desktops, each behaviour written once: the real programs,
// copied with their Data.ini into a folder of their own and started from another folder, on an
// X server with openbox and picom and on sway headless, watching a PPP-type interface in a
// network namespace of the test's own. What only one desktop does is tested beside it
// (tests/x11, tests/wayland).
// GoogleTest first: Xlib's macros (None, Bool, Status) would break its names.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "host/host.h"
#include "host/message_box.h"
#include "platform/picture/question_picture.h"
#include "tests/linux/desktop.h"
#include "tests/wayland/sway_desktop.h"
#include "tests/x11/x11_desktop.h"
#include "text/codepage.h"
#include "text/translation.h"

namespace dialmeter::linux_test {
namespace {

// A desktop the tests run on: why it cannot be had here, and a new one.
struct DesktopKind {
    const char* name;
    std::function<std::optional<std::string>()> unavailable;
    std::function<std::unique_ptr<Desktop>()> make;
    // The programs the meter's folder holds: dialmeter, which hands over to dialmeter-wayland
    // where the compositor offers layer-shell.
    std::vector<std::string> programs;
};

const DesktopKind kX11 = {"x11",
                          [] { return std::optional<std::string>(); },
                          [] { return std::make_unique<X11Desktop>(); },
                          {DIALMETER_METER_EXE}};
const DesktopKind kWayland = {"wayland",
                              wayland_test::sway_unavailable,
                              [] { return std::make_unique<wayland_test::SwayDesktop>(); },
                              {DIALMETER_METER_EXE, DIALMETER_WAYLAND_EXE}};

void PrintTo(const DesktopKind& kind, std::ostream* out) {
    *out << kind.name;
}

// Skips at once (a desktop's tool missing, no root for the PPP namespace) or gives the desktop,
// up and showing its blue backdrop.
#define DIALMETER_DESKTOP(kind, desktop)              \
    if (auto why = (kind).unavailable()) {            \
        GTEST_SKIP() << *why;                         \
    }                                                 \
    if (auto why = ppp_unavailable()) {               \
        GTEST_SKIP() << *why;                         \
    }                                                 \
    std::unique_ptr<Desktop> desktop = (kind).make(); \
    ASSERT_TRUE(desktop->ok()) << desktop->log();     \
    desktop->show_backdrop()

// A meter at 5000.00 charging `rate` (in meter_settings' terms) on a PPP link that is up from
// its start, started on the desktop with `extra` beside the session's environment.
struct LinkedMeter {
    LinkedMeter(Desktop& desktop, const DesktopKind& kind, int rate,
                const std::vector<std::string>& extra = {})
        : run(meter_settings(100, 100, rate, "5000000"), kind.programs) {
        net.add("ppp0");
        net.set_up("ppp0", true);
        desktop.start(run, net.fd(), extra);
    }

    PppNamespace net;
    MeterRun run;
};

// The meter shown with its figure (shown first: the blue behind it counts as dark pixels too),
// double-clicked as a person does, and its question up.
bool asked(Desktop& desktop) {
    return wait_until([&] { return meter_shown(desktop.screenshot()); }) &&
           wait_until([&] { return text_pixels(desktop.screenshot()) > 20; }) &&
           desktop.double_click_figure() &&
           wait_until([&] { return question_shown(desktop.screenshot()); });
}

class desktop_meter : public testing::TestWithParam<DesktopKind> {};

// Hidden while the PPP link is listed but not up (pppd still negotiating), 89 x 34 at the
// top-left corner blended over the backdrop once it is up, empty until the first ReDraw tick,
// then counting; hidden, stored and shown again when the link drops and comes back; hidden when
// the interface goes; and the backdrop keeps the focus throughout.
TEST_P(desktop_meter, shown_at_the_corner_blended_and_counting_while_the_link_is_up) {
    DIALMETER_DESKTOP(GetParam(), desktop);
    if (desktop->backdrop_focused()) {
        ASSERT_TRUE(wait_until([&] { return *desktop->backdrop_focused(); }));
    }
    PppNamespace net;
    net.add("ppp0");
    // A long ReDraw interval, so that the empty label can be seen before its first tick.
    MeterRun run(meter_settings(100, 3000, 3600), GetParam().programs);
    desktop->start(run, net.fd());
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    EXPECT_TRUE(meter_hidden(desktop->screenshot()));
    EXPECT_FALSE(wait_until([&] { return !meter_hidden(desktop->screenshot()); }, 500ms))
        << "shown while down";

    net.set_up("ppp0", true);
    ASSERT_TRUE(wait_until([&] { return meter_shown(desktop->screenshot()); })) << run.output();
    // 89 x 34: its last row and column blended, the next ones the backdrop (clear of the title
    // bar and the border an X window manager draws around the backdrop).
    Image shot = desktop->screenshot();
    EXPECT_EQ(text_pixels(shot), 0) << "a figure before the first ReDraw tick";
    EXPECT_TRUE(near(shot.at(1, 33), kMeter));
    EXPECT_TRUE(near(shot.at(88, 33), kMeter));
    EXPECT_TRUE(near(shot.at(89, 33), kBlue));
    EXPECT_TRUE(near(shot.at(1, 34), kBlue));
    EXPECT_TRUE(near(shot.at(89, 34), kBlue));
    if (desktop->backdrop_focused()) {
        EXPECT_TRUE(*desktop->backdrop_focused()) << "showing the meter took the focus";
    }

    // The figure, then a changed figure: counting.
    ASSERT_TRUE(wait_until([&] { return text_pixels(desktop->screenshot()) > 20; }));
    const std::vector<unsigned char> first = figure(desktop->screenshot());
    EXPECT_TRUE(wait_until([&] { return figure(desktop->screenshot()) != first; }))
        << "the figure does not count";
    keep(desktop->screenshot(), DIALMETER_ARTEFACTS, desktop->name() + "-meter-counting.ppm");

    // Down and at once up again: hidden, stored, and shown again at the corner, blended, with
    // the figure it had.
    net.set_up("ppp0", false);
    EXPECT_TRUE(wait_until([&] { return meter_hidden(desktop->screenshot()); }));
    net.set_up("ppp0", true);
    EXPECT_TRUE(wait_until([&] { return run.summa().has_value(); })) << "no store when down";
    EXPECT_TRUE(wait_until([&] { return meter_shown(desktop->screenshot()); }));
    EXPECT_TRUE(wait_until([&] { return text_pixels(desktop->screenshot()) > 20; }))
        << "the figure from before the hide is gone";

    // Hung up: the interface is gone.
    net.remove("ppp0");
    EXPECT_TRUE(wait_until([&] { return meter_hidden(desktop->screenshot()); }));
    if (desktop->backdrop_focused()) {
        EXPECT_TRUE(*desktop->backdrop_focused()) << "the meter took the focus";
    }

    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0) << run.output();
    EXPECT_EQ(run.messages(),
              (std::vector<std::string>{"Запуск приложения", "Загрузка завершена",
                                        "Обнаружена связь с сетью", "Связь с сетью потерена",
                                        "Обнаружена связь с сетью", "Связь с сетью потерена",
                                        "Завершение работы"}));
    EXPECT_NE(run.log_bytes().find(Cp1251().to_ansi("Связь с сетью потерена\r\n")),
              std::string::npos);
}

// A limit of 6.00 at 3600.00 an hour: black figures, then dark red ones from the tick that
// reaches the limit, and the crossing logged once.
TEST_P(desktop_meter, the_figure_turns_dark_red_at_the_limit) {
    DIALMETER_DESKTOP(GetParam(), desktop);
    PppNamespace net;
    net.add("ppp0");
    std::string settings = meter_settings(100, 200, 360000);
    settings.replace(settings.find("LogFile=1\r\n"), 11, "LogFile=1\r\nLimit=600\r\n");
    MeterRun run(settings, GetParam().programs);
    desktop->start(run, net.fd());
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    net.set_up("ppp0", true);
    ASSERT_TRUE(wait_until([&] { return text_pixels(desktop->screenshot()) > 20; }))
        << run.output();
    EXPECT_EQ(warning_pixels(desktop->screenshot()), 0) << "dark red below the limit";
    EXPECT_TRUE(wait_until([&] { return warning_pixels(desktop->screenshot()) > 20; }, 30s))
        << "no dark red";
    keep(desktop->screenshot(), DIALMETER_ARTEFACTS, desktop->name() + "-meter-over-the-limit.ppm");
    EXPECT_EQ(text_pixels(desktop->screenshot()), 0) << "black beside the dark red";
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0) << run.output();
    int crossings = 0;
    for (const std::string& message : run.messages()) {
        crossings += message.starts_with("Превышен лимит: 6") ? 1 : 0;
    }
    EXPECT_EQ(crossings, 1);
}

// The desktop goes away while the question waits: its loop ends, the handler returns, Unload
// runs once, and the total stays as it was.
TEST_P(desktop_meter, unload_runs_when_the_desktop_ends_while_the_question_waits) {
    DIALMETER_DESKTOP(GetParam(), desktop);
    LinkedMeter meter(*desktop, GetParam(), 100);
    MeterRun& run = meter.run;
    ASSERT_TRUE(asked(*desktop)) << run.output();
    desktop->end();
    EXPECT_EQ(run.process().wait_exit(), 1) << run.output();
    std::vector<std::string> texts = run.messages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Завершение работы"), 1) << run.output();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Завершение работы");
    EXPECT_GE(std::stod(run.summa().value_or("0")), 5000000.0);
}

INSTANTIATE_TEST_SUITE_P(desktops, desktop_meter, testing::Values(kX11, kWayland),
                         [](const testing::TestParamInfo<DesktopKind>& info) {
                             return std::string(info.param.name);
                         });

// A second meter for a folder would store its own total over the first one's: it must end
// before it reads or writes anything there, and the first charges on as if it had never come.
TEST_P(desktop_meter, a_second_start_for_the_folder_ends_at_once_and_the_first_charges_on) {
    DIALMETER_DESKTOP(GetParam(), desktop);
    // 5000.00 stored, growing by 1.00 a second.
    LinkedMeter meter(*desktop, GetParam(), 360000);
    auto& [net, run] = meter;
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    ASSERT_TRUE(run.logged("Обнаружена связь с сетью"));
    const std::string log_before = run.log_bytes();
    const std::string ini_before = read_file(run.file("Data.ini"));

    std::unique_ptr<Child> second = run.start_another(desktop->env(), net.fd(), "second.txt");
    EXPECT_EQ(second->wait_exit(), 1);
    const std::string said = read_file(run.file("second.txt"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("another meter already runs for " + run.folder().path()), std::string::npos)
        << said;
    EXPECT_EQ(run.log_bytes(), log_before);
    EXPECT_EQ(read_file(run.file("Data.ini")), ini_before);
    ASSERT_TRUE(run.process().running());

    // The first one goes on charging: a second and a half of it at 1.00 a second.
    const auto since = std::chrono::steady_clock::now();
    wait_until([&] { return std::chrono::steady_clock::now() - since >= 1500ms; }, 3s);
    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return run.logged("Связь с сетью потерена"); }));
    const double stored_at_loss = std::stod(*run.summa());
    EXPECT_GT(stored_at_loss, 5001000.0);
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
    EXPECT_EQ(run.messages(),
              (std::vector<std::string>{"Запуск приложения", "Обнаружена связь с сетью",
                                        "Загрузка завершена", "Связь с сетью потерена",
                                        "Завершение работы"}));
    EXPECT_EQ(std::stod(*run.summa()), stored_at_loss);
}

// The question in the user's language: its title, its text and its buttons, pixel for pixel the
// picture of those texts wherever the desktop puts it; Russian where the user's language is
// neither; the log as it always was.
struct Spoken {
    const char* environment;  // variables, space-separated
    Language language;
};

// The environment as a name: LANG_en_US_UTF_8.
std::string name_of(const Spoken& spoken) {
    std::string name;
    for (const char* c = spoken.environment; *c != '\0'; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

void PrintTo(const Spoken& spoken, std::ostream* out) {
    *out << spoken.environment;
}

// Whether the picture lies whole somewhere in the screenshot.
bool shows_picture(const Image& shot, const std::vector<std::uint32_t>& pixels, int w, int h) {
    for (int top = 0; top + h <= shot.height; ++top) {
        for (int left = 0; left + w <= shot.width; ++left) {
            bool same = true;
            for (int y = 0; y < h && same; ++y) {
                for (int x = 0; x < w && same; ++x) {
                    const std::uint32_t p = pixels[static_cast<std::size_t>(y) * w + x];
                    const Rgb seen = shot.at(left + x, top + y);
                    same = seen.r == static_cast<int>((p >> 16) & 0xFF) &&
                           seen.g == static_cast<int>((p >> 8) & 0xFF) &&
                           seen.b == static_cast<int>(p & 0xFF);
                }
            }
            if (same) {
                return true;
            }
        }
    }
    return false;
}

using LanguageCase = std::tuple<DesktopKind, Spoken>;

class question_language : public testing::TestWithParam<LanguageCase> {};

TEST_P(question_language, title_text_and_buttons_speak_the_users_language) {
    const auto& [kind, spoken] = GetParam();
    use_language(spoken.language);
    const MsgBoxLayout layout = msgbox_layout(vbYesNo);
    const std::string title = tr("Очистка памяти");
    const std::string prompt = tr("Вы действительно желаете очистить данное поле");
    use_language(Language::none);
    if (spoken.language == Language::en) {
        EXPECT_EQ(title, "Clear memory");
        EXPECT_EQ(std::string(layout.buttons.front().caption), "Yes");
    } else {
        EXPECT_EQ(title, "Очистка памяти");
        EXPECT_EQ(std::string(layout.buttons.front().caption), "Да");
    }
    picture::QuestionPicture expected(prompt, title, layout, 1);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(expected.width()) *
                                      expected.height());
    expected.paint(layout.default_index,
                   {pixels.data(), expected.width(), expected.height(), expected.width() * 4});
    std::vector<std::string> environment;
    for (std::string_view rest = spoken.environment; !rest.empty();) {
        const std::size_t space = rest.find(' ');
        environment.emplace_back(rest.substr(0, space));
        rest = space == std::string_view::npos ? "" : rest.substr(space + 1);
    }

    DIALMETER_DESKTOP(kind, desktop);
    LinkedMeter meter(*desktop, kind, 360000, environment);
    MeterRun& run = meter.run;
    ASSERT_TRUE(asked(*desktop)) << run.output();
    Image shot;
    EXPECT_TRUE(wait_until([&] {
        shot = desktop->screenshot();
        return shows_picture(shot, pixels, expected.width(), expected.height());
    })) << "the question is not the picture of its texts";
    keep(shot, DIALMETER_ARTEFACTS, desktop->name() + "-question-" + name_of(spoken) + ".ppm");

    ASSERT_TRUE(desktop->answer(false));
    EXPECT_TRUE(wait_until([&] { return !question_shown(desktop->screenshot()); }));
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
    // The log speaks as it always has, whatever the user's language.
    EXPECT_TRUE(run.logged("Завершение работы"));
}

INSTANTIATE_TEST_SUITE_P(
    desktops, question_language,
    testing::Combine(testing::Values(kX11, kWayland),
                     testing::Values(Spoken{"LANG=en_US.UTF-8", Language::en},
                                     Spoken{"LANG=ru_RU.UTF-8", Language::ru},
                                     Spoken{"LANG=C.UTF-8", Language::none},
                                     Spoken{"LANG=de_DE.UTF-8", Language::none},
                                     Spoken{"LANGUAGE=ru LC_ALL=en_US.UTF-8", Language::ru})),
    [](const testing::TestParamInfo<LanguageCase>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + name_of(std::get<1>(info.param));
    });

// A desktop, and whether the answer is Yes.
using QuestionCase = std::tuple<DesktopKind, bool>;

class question : public testing::TestWithParam<QuestionCase> {};

TEST_P(question, double_click_stores_logs_and_asks_then_the_answer_decides) {
    const auto& [kind, yes] = GetParam();
    DIALMETER_DESKTOP(kind, desktop);
    if (desktop->backdrop_focused()) {
        ASSERT_TRUE(wait_until([&] { return *desktop->backdrop_focused(); }));
    }
    // A total of 5000 growing by 1.00 a second, so that the figure shows the ticks.
    LinkedMeter meter(*desktop, kind, 360000);
    auto& [net, run] = meter;
    ASSERT_TRUE(asked(*desktop)) << "no question after a double-click on the figure: "
                                 << run.output();
    // Stored and logged before the question, whatever the answer.
    ASSERT_TRUE(run.summa().has_value());
    EXPECT_GE(std::stod(*run.summa()), 5000000.0);
    std::vector<std::string> texts = run.messages();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("Обнуление счетчика: 5000", 0), 0u) << texts.back();
    EXPECT_TRUE(texts.back().ends_with(" -> 0")) << texts.back();
    // The timers tick on while it waits.
    std::vector<unsigned char> before = figure(desktop->screenshot());
    EXPECT_TRUE(wait_until([&] { return figure(desktop->screenshot()) != before; }));

    ASSERT_TRUE(desktop->answer(yes));
    EXPECT_TRUE(wait_until([&] { return !question_shown(desktop->screenshot()); }));
    if (desktop->backdrop_focused()) {
        EXPECT_TRUE(wait_until([&] { return *desktop->backdrop_focused(); }))
            << "the focus did not go back where it was";
    }

    // The next store shows where the total went; its log line follows it.
    net.set_up("ppp0", false);
    ASSERT_TRUE(wait_until([&] { return meter_hidden(desktop->screenshot()); }));
    ASSERT_TRUE(wait_until([&] { return run.logged("Связь с сетью потерена"); }));
    double stored = std::stod(*run.summa());
    if (yes) {
        EXPECT_LT(stored, 100000.0) << "the total did not restart from 0";
    } else {
        EXPECT_GE(stored, 5000000.0);
    }
    run.process().signal(SIGTERM);
    EXPECT_EQ(run.process().wait_exit(), 0);
}

INSTANTIATE_TEST_SUITE_P(desktops, question,
                         testing::Combine(testing::Values(kX11, kWayland),
                                          testing::Values(true, false)),
                         [](const testing::TestParamInfo<QuestionCase>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_enter_answers_yes"
                                                             : "_tab_enter_answers_no");
                         });

struct WayOut {
    const char* name;
    int signal_number;  // 0: the desktop ends
    int exit_code;
};

using WayOutCase = std::tuple<DesktopKind, WayOut>;

class way_out : public testing::TestWithParam<WayOutCase> {};

TEST_P(way_out, logs_the_shut_down_and_stores_the_total_once) {
    const auto& [kind, way] = GetParam();
    if (auto why = kind.unavailable()) {
        GTEST_SKIP() << *why;
    }
    std::unique_ptr<Desktop> desktop = kind.make();
    ASSERT_TRUE(desktop->ok()) << desktop->log();
    MeterRun run(meter_settings(100, 100, 3600), kind.programs);
    desktop->start(run);
    ASSERT_TRUE(wait_until([&] { return run.logged("Загрузка завершена"); })) << run.output();
    ASSERT_FALSE(run.summa().has_value());
    if (way.signal_number != 0) {
        run.process().signal(way.signal_number);
    } else {
        desktop->end();
    }
    EXPECT_EQ(run.process().wait_exit(), way.exit_code) << run.output();
    std::vector<std::string> texts = run.messages();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Завершение работы"), 1);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "Завершение работы");
    EXPECT_EQ(run.summa(), "0");
}

INSTANTIATE_TEST_SUITE_P(desktops, way_out,
                         testing::Combine(testing::Values(kX11, kWayland),
                                          testing::Values(WayOut{"sigterm", SIGTERM, 0},
                                                          WayOut{"sigint", SIGINT, 0},
                                                          WayOut{"sighup", SIGHUP, 0},
                                                          WayOut{"the_desktop_ends", 0, 1})),
                         [](const testing::TestParamInfo<WayOutCase>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace dialmeter::linux_test
