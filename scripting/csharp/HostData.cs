// One host of a host list, as the host-list server described it when the list was polled.
namespace Engine.Core
{
    public sealed class HostData
    {
        public bool useNat;
        public string gameType;
        public string gameName;
        public int connectedPlayers;
        public int playerLimit;
        // The host's addresses, local ones first, as it registered them.
        public string[] ip;
        public int port;
        public bool passwordProtected;
        public string comment;
        // The server's own text of the row: the host's unique id.
        public string guid;
    }
}
