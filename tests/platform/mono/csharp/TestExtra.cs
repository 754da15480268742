// An assembly the tests load only by name, from the search folder.
namespace EngineTestsExtra
{
    public static class Marker
    {
        public static int Value() { return 31; }
    }
}
