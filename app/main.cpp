// The ornivo executable: the application object, the windows, the message loop.
#include "app/OrnivoApp.h"
#include "app/Unit1.h"
#include "platform/FileSystem.h"
#include "platform/Memory.h"
#include "platform/StandardStreams.h"
#include "platform/gui/Dialogs.h"
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <exception>

namespace
{

// The general error report: an error that escapes a handler is shown in a message box and
// the loop goes on.
class OrnivoApplication : public QApplication
{
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override
    {
        try
        {
            return QApplication::notify(receiver, event);
        }
        catch (const std::exception& e)
        {
            ornivo::MessageDialog::error(QString::fromLocal8Bit(e.what()));
        }
        catch (...)
        {
            ornivo::MessageDialog::error(QStringLiteral("Unknown error"));
        }
        return false;
    }
};

const char kHelp[] =
    "Usage: ornivo [FOLDER]\n"
    "Lists the contents of a folder into a UTF-16 text file: a window application.\n"
    "\n"
    "Pick the target folder and the results file in the window, choose which files are\n"
    "wanted and how lines look, and press Build. ornivo-list(1) is the same build for the\n"
    "command line.\n"
    "\n"
    "Arguments:\n"
    "  FOLDER     The target folder to start with; taken when it names an existing\n"
    "             folder. A file: URI is taken as its local path.\n"
    "\n"
    "Options:\n"
    "  --help     Displays this help and exits.\n"
    "  --version  Displays version information and exits.\n"
    "\n"
    "Settings and histories are kept in ~/.config/Velmorant/Ornivo.reg.\n";

} // namespace

int main(int argc, char* argv[])
{
    if (!ornivo::platform::OpenClosedStandardStreams())
        return 1;
    // Answered before any window exists, so they work without a display.
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0)
        return std::fputs(kHelp, stdout) < 0 ? 1 : 0;
    if (argc > 1 && std::strcmp(argv[1], "--version") == 0)
        return std::printf("ornivo %s\n", ORNIVO_VERSION) < 0 ? 1 : 0;
    ornivo::platform::ReturnLargeFreedMemory();
    OrnivoApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Ornivo"));
    app.setOrganizationName(QStringLiteral("Velmorant"));
    app.setApplicationVersion(QStringLiteral(ORNIVO_VERSION));
    try
    {
        // Decoded as names are (what Qt left of argv): a folder whose name is not valid UTF-8
        // keeps its bytes.
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments << ornivo::platform::DecodeName(argv[i], std::strlen(argv[i]));
        ornivo::TOrnivoApp ornivo(arguments);
        QObject::connect(&ornivo.Form1(), &ornivo::TForm1::Closed, &app, &QApplication::quit);
        ornivo.Form1().show();
        return app.exec();
    }
    catch (const std::exception& e)
    {
        ornivo::MessageDialog::error(QString::fromLocal8Bit(e.what()));
    }
    catch (...)
    {
        ornivo::MessageDialog::error(QStringLiteral("Unknown error"));
    }
    return 1;
}
