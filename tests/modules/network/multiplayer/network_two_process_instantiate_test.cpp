// A client in one process instantiates a registered prefab whose view observes its transform
// and moves the copy; the server in another process makes its own copy with the same view id,
// placed where the client placed it, and sees the copy's last position arrive by state
// synchronisation, over 127.0.0.1.

#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "core/startup/global_run_flag.h"
#include "tests/modules/network/multiplayer/remote_call_fixture.h"

namespace {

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

// Exit codes of the server process.
enum ServerExit : int {
    SawCopyAndItsState = 0,
    StartFailed = 2,
    NoPlayer = 3,
    NoCopy = 4,
    CopyElsewhere = 5,
    NoState = 6,
};

const Vector3f MadeAt{1, 2, 3};
const Vector3f MovedTo{4, 5, 6};

class TwoProcessInstantiateTest : public RemoteCallTest {
protected:
    // The fixture's manager sends into a recording peer; this one goes through the packet
    // library, and sends states at its rate as the module's install sets it. While the engine plays, waking a view keeps the id it was given.
    void SetUp() override
    {
        RemoteCallTest::SetUp();
        if (HasFatalFailure())
            return;
        wasPlaying = GetGlobalFlag();
        SetGlobalFlag(true);
        NativeObject::Destroy(manager);
        peer = nullptr;
        NetworkManager::SetPeerMaker(nullptr, nullptr);
        manager = static_cast<NetworkManager*>(ProduceObject(&NetworkManager::typeRecord, 0, Label50, CreateMode::Normal));
        SetGlobalManager(NetworkManager::GlobalManagerSlot, manager);
        NetworkManager::SetStateSender(&NetworkView::SendStateAtRate);
    }
    void TearDown() override
    {
        NetworkManager::SetStateSender(nullptr);
        SetGlobalFlag(wasPlaying);
        RemoteCallTest::TearDown();
    }

    // Copies carry the view's fields (its observed transform) only with the transfers.
    void AddLibraries(std::vector<EngineTestLibrary>& libraries) override
    {
        EngineTestLibrary multiplayer;
        multiplayer.registerTransfers = &MultiplayerModule::RegisterTransfers;
        libraries.push_back(multiplayer);
    }

    // A cube whose view observes its transform, delta compressed, with a behaviour that notes
    // the instantiate callback; registered under key 1 with the manager.
    Entity* MakeCubePrefab()
    {
        const ScriptClassPtr klass = ScriptClassNamed("Spawned");
        AddMethod(klass, NetworkManager::InstantiateCallbackName, {infoStruct}, nullptr, false,
                  [this](void*, void** arguments, ScriptObjectPtr*) -> ScriptObjectPtr {
                      heard.push_back(InfoAt(arguments, 0));
                      return nullptr;
                  });
        Entity* cube = MakeEntity("Cube");
        auto* view = static_cast<NetworkView*>(ProduceObject(&NetworkView::typeRecord, 0, Label50, CreateMode::Normal));
        cube->AddComponentInternal(view);
        view->SetStateSynchronization(static_cast<int32_t>(NetworkView::StateSynchronization::ReliableDeltaCompressed));
        view->SetObserved(ObjectRef{cube->GetTransform()->GetInstanceId()});
        AddBehaviour(cube, klass);
        Hash128 key;
        key.bytes[0] = 1;
        manager->AddPrefabKey(key, ObjectRef{cube->GetInstanceId()});
        manager->OnLoaded(LoadMode::MadeByCode);
        return cube;
    }

    int RunServer(uint16_t port)
    {
        if (manager->StartServer(4, port, false) != ConnectResult::Success)
            return StartFailed;
        if (!UpdateUntil(*manager, [&] { return manager->FindPlayer(1) != nullptr; }, 10000))
            return NoPlayer;
        if (!UpdateUntil(*manager, [&] { return !heard.empty(); }, 10000))
            return NoCopy;
        const RemoteCallInfo made = heard.front();
        NetworkView* view = manager->FindView(made.viewId);
        if (made.sender != 1 || view == nullptr || view->GetEntity() == nullptr)
            return NoCopy;
        Transform& transform = *view->GetEntity()->GetTransform();
        if (transform.GetLocalPosition() != MadeAt)
            return CopyElsewhere;
        if (!UpdateUntil(*manager, [&] { return transform.GetLocalPosition() == MovedTo; }, 10000))
            return NoState;
        return SawCopyAndItsState;
    }

    std::vector<RemoteCallInfo> heard;
    bool wasPlaying = false;
};

TEST_F(TwoProcessInstantiateTest, TheServerMakesTheClientsCopyAndSeesItsLastPosition)
{
    Entity* prefab = MakeCubePrefab();
    const uint16_t port = FreeUdpPort();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        std::_Exit(RunServer(port));

    // The server may still be starting: a connect that runs out of attempts is tried again.
    bool connected = false;
    for (int attempt = 0; attempt < 5 && !connected; ++attempt) {
        ASSERT_EQ(manager->Connect("127.0.0.1", port, 0, ""), ConnectResult::Success);
        connected = UpdateUntil(*manager, [&] { return manager->IsClient() && manager->OwnPlayerId() == 1; }, 8000);
    }
    ASSERT_TRUE(connected);
    NativeObject* made = manager->Instantiate(prefab, MadeAt, Quaternionf{0, 0, 0, 1}, 0);
    ASSERT_NE(made, nullptr);
    ASSERT_TRUE(made->IsDerivedFrom(Entity::typeRecord));
    auto* copy = static_cast<Entity*>(made);
    EXPECT_EQ(copy->GetTransform()->GetLocalPosition(), MadeAt);
    // Moved in steps while the manager sends states: the server must end at the last one.
    for (const Vector3f& at : {Vector3f{2, 2, 3}, Vector3f{3, 2, 3}, MovedTo}) {
        UpdateUntil(*manager, [] { return false; }, 200);
        copy->GetTransform()->SetLocalPosition(at);
    }

    int status = 0;
    pid_t ended = 0;
    UpdateUntil(*manager, [&] { return (ended = waitpid(child, &status, WNOHANG)) != 0; }, 30000);
    manager->Disconnect(100, true);
    if (ended == 0) {
        kill(child, SIGKILL);
        ended = waitpid(child, &status, 0);
    }
    ASSERT_EQ(ended, child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), SawCopyAndItsState);
}

}  // namespace
