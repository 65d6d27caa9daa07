#include "app/modes.h"
#include "platform/fs.h"
#include "settings/settings_place.h"
#include "settings/start_directory.h"
#include "ui/startup.h"
#include "widgets/application.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// Usage errors exit with 2, as command-line tools do.
constexpr int UsageError = 2;

// Qt's own options for the window (-platform, -style, ...), which
// QApplication took before the program had a command line of its own. They
// are accepted here and passed on to QApplication alone.
struct TQtOption {
    const char* name;
    bool takesValue;
};
const TQtOption QtOptions[] = {
    {"platform", true},     {"platformpluginpath", true}, {"platformtheme", true},
    {"plugin", true},       {"qwindowgeometry", true},    {"qwindowicon", true},
    {"qwindowtitle", true}, {"reverse", false},           {"session", true},
    {"display", true},      {"geometry", true},           {"style", true},
    {"stylesheet", true},   {"widgetcount", false},
};

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// Where to report problems, in --help; the package's contact.
const char ReportTo[] = "Report problems to <vintorel@example.com>; the home page is\n"
                        "https://vintorel.example.com/index.html.\n";

// The text's words in lines of at most width columns, each after indent
// blanks (the first after first, which may be longer); a word longer than a
// line stands alone.
QString Wrapped(const QString& text, int width, const QString& first, int indent) {
    QString out = first, line;
    const QString blanks(indent, QLatin1Char(' '));
    int room = width - static_cast<int>(first.size());
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > room) {
            out += line + QLatin1Char('\n') + blanks;
            line.clear();
            room = width - indent;
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    return out + line + QLatin1Char('\n');
}

// --help, in lines that fit a terminal of 80 columns (79 and the cursor):
// Qt's own help text runs past that, its description on one line.
QString HelpText(const QStringList& paragraphs, const QList<QCommandLineOption>& options,
                 const QList<std::pair<QString, QString>>& arguments) {
    constexpr int Width = 79;
    QString text = QStringLiteral("Usage: vintorel [--user-settings]\n"
                                  "       vintorel [--user-settings] --wrap [--] COMMAND [ARG...]\n"
                                  "       vintorel [--user-settings] --restore-names [FOLDER...]\n"
                                  "       vintorel [--user-settings] --check-stages\n"
                                  "       vintorel --help | --version\n");
    for (const QString& paragraph : paragraphs)
        text += QLatin1Char('\n') + Wrapped(paragraph, Width, {}, 0);
    QList<std::pair<QString, QString>> entries;
    for (const QCommandLineOption& option : options) {
        QStringList names;
        for (const QString& name : option.names())
            names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        entries.append({names.join(QStringLiteral(", ")), option.description()});
    }
    auto column = [](const QList<std::pair<QString, QString>>& list) {
        qsizetype widest = 0;
        for (const auto& entry : list)
            widest = std::max(widest, entry.first.size());
        return static_cast<int>(widest) + 4;
    };
    const int indent = std::max(column(entries), column(arguments));
    auto section = [&](const char* title, const QList<std::pair<QString, QString>>& list) {
        text += QLatin1Char('\n') + QLatin1String(title) + QLatin1Char('\n');
        for (const auto& [name, description] : list)
            text += Wrapped(description, Width, (QStringLiteral("  ") + name).leftJustified(indent),
                            indent);
    };
    section("Options:", entries);
    section("Arguments:", arguments);
    return text + QLatin1Char('\n') + QLatin1String(ReportTo);
}

int Usage(const QString& error) {
    Print(stderr,
          QStringLiteral("vintorel: %1\nTry 'vintorel --help' for more information.\n").arg(error));
    return UsageError;
}

struct TCommandLine {
    enum class Mode { Window, Wrap, RestoreNames, CheckStages, Exit } mode = Mode::Window;
    int exitCode = 0;
    TSettingsPlace place = TSettingsPlace::TStartDirectory;
    // The command of --wrap, the folders of --restore-names: the bytes as
    // given, so a name that is not UTF-8 still names its file.
    std::vector<std::string> positional;
    QList<QByteArray> qtArgs; // argv for QApplication, program name first
};

bool TakesValue(std::string_view option) {
    while (!option.empty() && option.front() == '-')
        option.remove_prefix(1);
    if (option.find('=') != std::string_view::npos)
        return false;
    for (const TQtOption& o : QtOptions)
        if (o.takesValue && option == o.name)
            return true;
    return false;
}

// The positional arguments as argv holds them. Qt's parser hands them back
// as text, which has lost any byte that is not UTF-8.
std::vector<std::string> RawPositional(int argc, char** argv) {
    std::vector<std::string> raw;
    bool rest = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (rest || arg.size() < 2 || arg.front() != '-') {
            raw.emplace_back(arg);
        } else if (arg == "--") {
            rest = true;
        } else if (TakesValue(arg)) {
            ++i;
        }
    }
    return raw;
}

// Where --wrap's command begins, as env and nice read it: the first word
// after --wrap that is no option, or whatever follows a "--". Options after
// it are the command's own: Steam's %command% holds a "--" of its own. argc
// when there is no --wrap before it.
int WrapCommandAt(int argc, char** argv, bool& skipDashes) {
    bool wrap = false;
    skipDashes = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--") {
            skipDashes = wrap;
            return wrap ? i : argc;
        }
        if (arg.size() < 2 || arg.front() != '-')
            return wrap ? i : argc;
        if (arg == "--wrap" || arg == "-wrap")
            wrap = true;
        else if (TakesValue(arg))
            ++i;
    }
    return argc;
}

// Parses the command line without an application object, so that --help,
// --version and a wrong option need no display.
TCommandLine Parse(int argc, char** argv) {
    bool skipDashes = false;
    const int commandAt = WrapCommandAt(argc, argv, skipDashes);
    std::vector<std::string> command;
    for (int i = commandAt + (skipDashes ? 1 : 0); i < argc; ++i)
        command.emplace_back(argv[i]);
    // The parser sees the options before the command only.
    argc = commandAt;
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser parser;
    // "-style fusion" as Qt spells its options; nothing here has short forms
    // to bundle.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QStringList description = {
        QStringLiteral("Random stage music for MUGEN: while the game runs, the mp3 files of the "
                       "listed folders are renamed to 0.mp3, 1.mp3, ... in a fresh random order "
                       "every interval."),
        QStringLiteral("Without options the settings window opens and \"Setting.dat\" is kept in "
                       "the folder the program was started from.")};
    // Not addHelpOption: its --help-all lists Qt's options, which only an
    // application object can show.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and exit."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version and exit."));
    const QCommandLineOption userSettings(
        QStringLiteral("user-settings"),
        QStringLiteral("Keep \"Setting.dat\" in $XDG_CONFIG_HOME/vintorel/ (by default "
                       "~/.config/vintorel/) instead of the folder the program was started "
                       "from. The menu entry starts the program this way."));
    const QCommandLineOption wrap(
        QStringLiteral("wrap"),
        QStringLiteral("Run COMMAND as the game, without a window: shuffle the listed folders "
                       "once before it starts, every interval while it runs and whenever it lets "
                       "go of a track, and exit with its status. Options end at COMMAND's first "
                       "word (or at --): the rest is COMMAND's own, a -- in it too. For "
                       "launchers: vintorel --user-settings --wrap %command%"));
    const QCommandLineOption restoreNames(
        QStringLiteral("restore-names"),
        QStringLiteral("Give the files in each FOLDER (without folders: in the folders of "
                       "\"Setting.dat\") the names they had before this program renamed them, "
                       "and exit."));
    const QCommandLineOption checkStages(
        QStringLiteral("check-stages"),
        QStringLiteral("Read the game's files (of the game in \"Setting.dat\") and print for each "
                       "stage whether it plays the shuffle: \"<stage>: shuffled|fixed|silent|"
                       "misbehaves: <reason>\". Exit 0 when every stage is shuffled or fixed, 1 "
                       "when any is silent or misbehaves, 2 when the game's files can't be read."));
    parser.addOptions({help, version, userSettings, wrap, restoreNames, checkStages});
    std::vector<QCommandLineOption> qtOptions;
    for (const TQtOption& o : QtOptions) {
        QCommandLineOption option(QString::fromLatin1(o.name));
        if (o.takesValue)
            option.setValueName(QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
        qtOptions.push_back(option);
    }
    const QList<std::pair<QString, QString>> arguments = {
        {QStringLiteral("FOLDER"), QStringLiteral("A folder of --restore-names.")},
        {QStringLiteral("COMMAND [ARG...]"),
         QStringLiteral("The game and its arguments, after --wrap.")}};
    parser.addPositionalArgument(QStringLiteral("FOLDER|COMMAND"), {});

    TCommandLine line;
    auto exit = [&](int code) {
        line.mode = TCommandLine::Mode::Exit;
        line.exitCode = code;
        return line;
    };
    if (!parser.parse(args))
        return exit(Usage(parser.errorText()));
    if (parser.isSet(help)) {
        Print(stdout,
              HelpText(description, {help, version, userSettings, wrap, restoreNames, checkStages},
                       arguments));
        return exit(0);
    }
    if (parser.isSet(version)) {
        Print(stdout, QStringLiteral("Vintorel %1\n"
                                     "Copyright 2026 Vintorel authors\n"
                                     "MIT licence: free to use, change and pass on, without "
                                     "warranty of any kind.\n")
                          .arg(QStringLiteral(VINTOREL_VERSION)));
        return exit(0);
    }

    line.place = parser.isSet(userSettings) ? TSettingsPlace::UserConfigFolder
                                            : TSettingsPlace::TStartDirectory;
    const QStringList positional = parser.positionalArguments();
    line.positional = RawPositional(argc, argv);
    if (line.positional.size() != static_cast<std::size_t>(positional.size())) {
        // Not as argv shows it (an option's value we don't know of): the
        // parser's reading.
        line.positional.clear();
        for (const QString& arg : positional)
            line.positional.push_back(arg.toLocal8Bit().toStdString());
    }
    if (parser.isSet(wrap) && parser.isSet(restoreNames))
        return exit(Usage(QStringLiteral("--wrap and --restore-names can't be used together.")));
    if (parser.isSet(checkStages)) {
        if (parser.isSet(wrap) || parser.isSet(restoreNames))
            return exit(Usage(QStringLiteral("--check-stages can't be used with --wrap or "
                                             "--restore-names.")));
        if (!line.positional.empty())
            return exit(
                Usage(QStringLiteral("Unexpected argument '%1'.").arg(positional.value(0))));
        line.mode = TCommandLine::Mode::CheckStages;
        return line;
    }
    if (parser.isSet(wrap)) {
        line.positional = command;
        if (line.positional.empty())
            return exit(Usage(QStringLiteral("--wrap needs a command: vintorel --wrap COMMAND "
                                             "[ARG...]")));
        line.mode = TCommandLine::Mode::Wrap;
        return line;
    }
    if (parser.isSet(restoreNames)) {
        line.mode = TCommandLine::Mode::RestoreNames;
        return line;
    }
    if (!line.positional.empty())
        return exit(Usage(QStringLiteral("Unexpected argument '%1'.").arg(positional.value(0))));

    line.qtArgs << QByteArray(argv[0]);
    for (const QCommandLineOption& option : qtOptions) {
        if (!parser.isSet(option))
            continue;
        const QByteArray name = '-' + option.names().constFirst().toLatin1();
        if (option.valueName().isEmpty()) {
            line.qtArgs << name;
        } else {
            for (const QString& value : parser.values(option))
                line.qtArgs << name << value.toLocal8Bit();
        }
    }
    return line;
}

// Qt would abort with a long message about platform plugins; say plainly
// what is missing instead.
bool HasGraphicalSession(const TCommandLine& line) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = getenv(name); value && *value)
            return true;
    return line.qtArgs.contains(QByteArrayLiteral("-platform"));
}

int RunWindow(const TCommandLine& line) {
    if (!HasGraphicalSession(line)) {
        Print(stderr, QStringLiteral("vintorel: no graphical session (DISPLAY is not set): the "
                                     "settings window needs one.\n"));
        return 1;
    }
    std::vector<QByteArray> storage(line.qtArgs.begin(), line.qtArgs.end());
    std::vector<char*> argv;
    for (QByteArray& arg : storage)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(storage.size());
    try {
        TApplication app(argc, argv.data());
        std::unique_ptr<TForm1> form;
        try {
            form = StartUpForm(line.place);
            SetMessageBoxOwner(form.get());
            form->show();
            app.exec();
        } catch (...) {
            ShowException(QString::fromStdString(CurrentErrorMessage()));
        }
        SetMessageBoxOwner(nullptr);
    } catch (...) {
        // No application object to show a box with.
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    IgnoreLeaseBreakSignal();
    // Before anything could move the current directory: "Setting.dat" lives here.
    CaptureStartDirectory();
    QCoreApplication::setApplicationName(QStringLiteral("Vintorel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VINTOREL_VERSION));

    const TCommandLine line = Parse(argc, argv);
    switch (line.mode) {
    case TCommandLine::Mode::Exit:
        return line.exitCode;
    case TCommandLine::Mode::Wrap:
        return RunWrapMode(line.positional, line.place);
    case TCommandLine::Mode::RestoreNames:
        return RunRestoreNamesMode(line.positional, line.place);
    case TCommandLine::Mode::CheckStages:
        return RunCheckStagesMode(line.place);
    case TCommandLine::Mode::Window:
        break;
    }
    return RunWindow(line);
}
