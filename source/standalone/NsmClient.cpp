/*
 * Connects the program to a session manager over OSC through liblo. FromEnvironment resolves
 * NSM_URL into the manager's address and opens one reply socket on the same protocol. The
 * constructor registers static handlers for open, save, show, hide and error, and starts a timer
 * that drains that socket. Each handler turns its user-data pointer back into the client and
 * passes the request on to the Session. Outcomes of open and save go back to the manager through
 * Reply, as /reply or /error.
 */
#include "NsmClient.h"

#include <unistd.h>

namespace
{
// The version of the published API whose messages this client uses.
constexpr int apiMajor = 1;
constexpr int apiMinor = 0;

// Often enough that a manager's request is answered without a noticeable wait.
constexpr int pollIntervalMilliseconds = 20;

// In liblo's argument union, s is where a string argument's bytes begin.
juce::String Text (const lo_arg* argument)
{
    return juce::String::fromUTF8 (&argument->s);
}
} // namespace

std::unique_ptr<NsmClient> NsmClient::FromEnvironment (Session& session)
{
    const auto url = juce::SystemStats::getEnvironmentVariable ("NSM_URL", {});

    if (url.isEmpty())
        return nullptr;

    // A URL that liblo cannot parse yields no client rather than an error.
    auto* const managerAddress = lo_address_new_from_url (url.toRawUTF8());

    if (managerAddress == nullptr)
        return nullptr;

    // The reply socket speaks the manager's protocol (UDP or TCP), on a port of the system's choosing.
    auto* const socket = lo_server_new_with_proto (nullptr, lo_address_get_protocol (managerAddress), nullptr);

    if (socket == nullptr)
    {
        // Releasing the address here is what stops it leaking when the socket cannot be created.
        lo_address_free (managerAddress);
        return nullptr;
    }

    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<NsmClient> (new NsmClient (managerAddress, socket, session));
}

NsmClient::NsmClient (lo_address managerAddress, lo_server socket, Session& sessionToServe)
    : manager (managerAddress)
    , server (socket)
    , session (sessionToServe)
{
    // liblo dispatches a message only when its type string matches, so an open must carry exactly
    // three strings: path, display name and client ID.
    lo_server_add_method (server, "/nsm/client/open", "sss", HandleOpen, this);
    lo_server_add_method (server, "/nsm/client/save", "", HandleSave, this);
    lo_server_add_method (server, "/nsm/client/show_optional_gui", "", HandleShowGui, this);
    lo_server_add_method (server, "/nsm/client/hide_optional_gui", "", HandleHideGui, this);
    // An /error is the path that failed, an integer code and a message.
    lo_server_add_method (server, "/error", "sis", HandleAnnounceError, this);
    startTimer (pollIntervalMilliseconds);
}

NsmClient::~NsmClient()
{
    // The timer is stopped before the server is freed, so no poll can touch a freed socket.
    stopTimer();
    lo_server_free (server);
    lo_address_free (manager);
}

void NsmClient::Announce (const juce::String& applicationName, const juce::String& capabilities, const juce::String& executableName)
{
    // The type string "sssiii" must match the six values that follow: three names, two API version
    // numbers and the process ID.
    lo_send_from (manager, server, LO_TT_IMMEDIATE, "/nsm/server/announce", "sssiii",
                  applicationName.toRawUTF8(), capabilities.toRawUTF8(), executableName.toRawUTF8(),
                  apiMajor, apiMinor, (int) getpid());
}

void NsmClient::ReportGuiShown (bool isShown)
{
    lo_send_from (manager, server, LO_TT_IMMEDIATE,
                  isShown ? "/nsm/client/gui_is_shown" : "/nsm/client/gui_is_hidden", "");
}

void NsmClient::timerCallback()
{
    // A timeout of 0 returns at once, and the loop keeps reading until nothing is waiting, so a
    // burst of messages is handled in a single tick.
    while (lo_server_recv_noblock (server, 0) > 0)
    {
    }
}

void NsmClient::Reply (const char* path, const Outcome& outcome)
{
    if (outcome.code == 0)
        lo_send_from (manager, server, LO_TT_IMMEDIATE, "/reply", "ss", path, outcome.message.toRawUTF8());
    else
        lo_send_from (manager, server, LO_TT_IMMEDIATE, "/error", "sis", path, outcome.code, outcome.message.toRawUTF8());
}

// Returning 0 tells liblo the message was handled, so no other registered method is tried for it.
int NsmClient::HandleOpen (const char* path, const char*, lo_arg** arguments, int, lo_message, void* client)
{
    auto& self = *static_cast<NsmClient*> (client);
    self.Reply (path, self.session.Open (Text (arguments[0]), Text (arguments[1]), Text (arguments[2])));
    return 0;
}

int NsmClient::HandleSave (const char* path, const char*, lo_arg**, int, lo_message, void* client)
{
    auto& self = *static_cast<NsmClient*> (client);
    self.Reply (path, self.session.Save());
    return 0;
}

// Show and hide get no reply; the Session reports the window's state through ReportGuiShown.
int NsmClient::HandleShowGui (const char*, const char*, lo_arg**, int, lo_message, void* client)
{
    static_cast<NsmClient*> (client)->session.ShowGui (true);
    return 0;
}

int NsmClient::HandleHideGui (const char*, const char*, lo_arg**, int, lo_message, void* client)
{
    static_cast<NsmClient*> (client)->session.ShowGui (false);
    return 0;
}

int NsmClient::HandleAnnounceError (const char*, const char*, lo_arg** arguments, int, lo_message, void* client)
{
    // Only a refused announce is passed on; its reason is the third argument.
    if (Text (arguments[0]) == "/nsm/server/announce")
        static_cast<NsmClient*> (client)->session.AnnounceRefused (Text (arguments[2]));

    return 0;
}
