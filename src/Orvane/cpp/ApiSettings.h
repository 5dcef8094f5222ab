#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <optional>

class QCommandLineParser;

// What the web client is given once, at start-up on the main thread: the web service's base
// address, the key that signs its requests, and the screen figures its session record reports.
// The web thread only reads the installed copy, which never changes afterwards.
class ApiSettings
{
public:
    static constexpr char SigningKeyKey[] = "Api/SigningKey";

    enum class BaseState {
        // No base: no --api-server and no built-in one (or an unusable built-in one).
        NotSet,
        // --api-server gave something else than an absolute http or https address with a host.
        Refused,
        Usable,
    };

    struct Base
    {
        BaseState state = BaseState::NotSet;
        // The base text, unchanged, when usable; requests append their path to it.
        QString text;
    };

    // Off: no base, empty key, no screen ("0x0").
    ApiSettings() = default;
    ApiSettings(const Base &base, const QByteArray &signingKey, const QSize &screenSize);

    const Base &base() const { return m_base; }
    QByteArray signingKey() const { return m_signingKey; }
    QSize screenSize() const { return m_screenSize; }

    // The base address built in at configuration time (CMake's TIRALO_API_BASE).
    static QString builtInBase();

    // Which base the web client uses: the --api-server value when one was given (it wins over
    // --api-server-release), else the built-in base, which --api-server-release also selects.
    // Only an absolute http or https address with a host is used: a given value that is not one
    // is refused, a built-in one that is not one counts as none.
    static Base resolveBase(const std::optional<QString> &apiServer, bool apiServerRelease,
                            const QString &builtIn);
    // The same from a parser that has processed the program's options (the shared one at
    // start-up).
    static Base resolveBase(const QCommandLineParser &parser);

    // Api/SigningKey of the program's settings store (Tiralo.conf). Missing or empty: a warning,
    // and the empty key. The value never reaches a log.
    static QByteArray loadSigningKey();

    // What a program installs at start-up, on the main thread, once the command line has been
    // processed: the base from that parser (the shared one, in the graphical program), the key
    // from the settings, and the primary screen's size as the screen service's source measures
    // it (0x0 without a screen, as in a console program).
    static ApiSettings forProgram(const QCommandLineParser &parser);
    // The same with a base resolved from options of the program's own (the console tools).
    static ApiSettings forProgram(const Base &base);

    // Installs the values every later request uses, and says once when the web client is off.
    // Main thread, at start-up, before any web request.
    static void install(const ApiSettings &settings);
    // The installed values (any thread); off until something is installed.
    static ApiSettings current();

private:
    Base m_base;
    QByteArray m_signingKey;
    QSize m_screenSize{0, 0};
};
