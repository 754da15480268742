// A server and a client in two processes, each with one network manager in slot 13, meeting on
// 127.0.0.1 through the packet library.

#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "objects/global_manager_table.h"
#include "tests/modules/network/multiplayer/network_manager_fixture.h"

namespace {

// A port that was free a moment ago on 127.0.0.1.
uint16_t FreeUdpPort()
{
    const int socketFd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length);
    close(socketFd);
    return ntohs(address.sin_port);
}

template <class Done>
bool UpdateUntil(NetworkManager& manager, Done done, uint32_t waitMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < end) {
        manager.Update();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

using TwoProcessTest = NetworkManagerFixture;

// Exit codes of the server process: 0 when a player 1 came with the welcome sent and left.
enum ServerExit : int {
    ServedAndLeft = 0,
    StartFailed = 2,
    NoPlayer = 3,
    PlayerStayed = 4,
};

// The server watches the join and leave events, not the player count: a slow server can take
// the client's join and its leave in one update, and would never see the count at 1.
template <class CountEvents>
int RunServer(NetworkManager& server, uint16_t port, CountEvents count)
{
    if (server.StartServer(4, port, false) != ConnectResult::Success)
        return StartFailed;
    if (!UpdateUntil(server, [&] { return count("OnPlayerConnected") == 1; }, 10000))
        return NoPlayer;
    if (!UpdateUntil(server, [&] { return count("OnPlayerDisconnected") == 1 && server.PlayerCount() == 0; },
                     10000))
        return PlayerStayed;
    server.Disconnect(100, true);
    return ServedAndLeft;
}

TEST_F(TwoProcessTest, AClientInAnotherProcessJoinsAndLeaves)
{
    const uint16_t port = FreeUdpPort();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NetworkManager* server = MakeOnLibraryPeer();
        SetGlobalManager(NetworkManager::GlobalManagerSlot, server);
        std::_Exit(RunServer(*server, port, [this](const char* name) { return Count(name); }));
    }

    NetworkManager* client = MakeOnLibraryPeer();
    SetGlobalManager(NetworkManager::GlobalManagerSlot, client);
    // The server may still be starting: a connect that runs out of attempts is tried again.
    bool connected = false;
    for (int attempt = 0; attempt < 5 && !connected; ++attempt) {
        ASSERT_EQ(client->Connect("127.0.0.1", port, 0, ""), ConnectResult::Success);
        connected = UpdateUntil(*client, [&] { return client->IsClient() || Count("OnConnectionFailed") > 0; }, 8000) &&
                    client->IsClient();
        events.clear();
    }
    EXPECT_TRUE(connected);
    if (connected) {
        EXPECT_EQ(client->OwnPlayerId(), 1);
        EXPECT_EQ(client->Allocator().FreeRanges().size(), 2u) << "(100 - 1) / 50 + 1 batches";
        EXPECT_EQ(client->Allocator().OwnerOf({0, 60, 0}), 1);
    }
    client->Disconnect(200, true);
    EXPECT_EQ(client->OwnPlayerId(), -1);
    ASSERT_NE(Last("OnDisconnectedFromServer"), nullptr);
    EXPECT_EQ(Last("OnDisconnectedFromServer")->argument, 19);
    SetGlobalManager(NetworkManager::GlobalManagerSlot, nullptr);

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), ServedAndLeft);
}

}  // namespace
