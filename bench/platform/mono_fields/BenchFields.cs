namespace EngineBench
{
    public class FloatHolder
    {
        public float[] values;
    }

    public class TenFields
    {
        public int count;
        public float ratio;
        public double weight;
        public bool enabled;
        public short level;
        public long stamp;
        public uint mask;
        public byte grade;
        public string name;
        public string tag;
    }
}
