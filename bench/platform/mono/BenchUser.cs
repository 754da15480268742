namespace EngineBench
{
    public static class Calls
    {
        public static int Add(int a, int b) { return a + b; }
    }
}
