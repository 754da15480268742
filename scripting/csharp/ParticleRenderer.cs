// The component that draws a particle system, as scripts see it: how particles are drawn,
// their vertex streams, up to four meshes and the second (trail) material. Every native call
// takes the renderer as its first argument, so a null or destroyed one reaches the engine,
// which raises the null-reference exception.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public sealed class ParticleRenderer : Renderer
    {
        // 0 billboard, 1 stretched, 2 horizontal, 3 vertical, 4 meshes, 5 none.
        public int renderMode { get { return GetRenderMode(this); } set { SetRenderMode(this, (ushort)value); } }
        public int sortMode { get { return GetSortMode(this); } set { SetSortMode(this, (ushort)value); } }
        public float lengthScale { get { return GetLengthScale(this); } set { SetLengthScale(this, value); } }
        public float velocityScale { get { return GetVelocityScale(this); } set { SetVelocityScale(this, value); } }
        public float cameraVelocityScale { get { return GetCameraVelocityScale(this); } }
        public float maxParticleSize { get { return GetMaxParticleSize(this); } }
        public float sortingFudge { set { SetSortingFudge(this, value); } }
        // 0 view plane, 1 world, 2 local, 3 facing the camera position.
        public int alignment { get { return (int)GetRenderAlignment(this); } set { SetRenderAlignment(this, (uint)value); } }
        public Vector3f pivot
        {
            get { Vector3f value = new Vector3f(); GetPivot(this, ref value); return value; }
            set { SetPivot(this, ref value); }
        }
        // The position stream (bit 0) is always written; the call still turns custom streams on.
        public void EnableVertexStreams(uint streams) { EnableVertexStreams(this, streams, true); }
        public void DisableVertexStreams(uint streams) { EnableVertexStreams(this, streams, false); }
        // The bits of streams that are on.
        public uint AreVertexStreamsEnabled(uint streams) { return TestVertexStreams(this, streams); }

        public Mesh mesh { get { return GetMesh(this) as Mesh; } set { SetMesh(this, value); } }
        public int meshCount { get { return GetMeshCount(this); } }
        // At most four; the slots past the array's meshes (or past size) become empty.
        public void SetMeshes(Mesh[] meshes, int size = -1) { SetMeshes(this, meshes, size); }
        // Answers how many meshes were written, at most the array's length.
        public int GetMeshes(Mesh[] meshes) { return GetMeshes(this, meshes); }
        public Material trailMaterial { get { return GetSecondMaterial(this) as Material; } set { SetSecondMaterial(this, value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern ushort GetRenderMode(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderMode(ParticleRenderer renderer, ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern ushort GetSortMode(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSortMode(ParticleRenderer renderer, ushort value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetLengthScale(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetLengthScale(ParticleRenderer renderer, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetVelocityScale(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetVelocityScale(ParticleRenderer renderer, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetCameraVelocityScale(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern float GetMaxParticleSize(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSortingFudge(ParticleRenderer renderer, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern uint GetRenderAlignment(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRenderAlignment(ParticleRenderer renderer, uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetPivot(ParticleRenderer renderer, ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPivot(ParticleRenderer renderer, ref Vector3f value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void EnableVertexStreams(ParticleRenderer renderer, uint streams, bool enable);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern uint TestVertexStreams(ParticleRenderer renderer, uint streams);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetMesh(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMesh(ParticleRenderer renderer, Mesh mesh);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMeshCount(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetMeshes(ParticleRenderer renderer, Mesh[] meshes, int size);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetMeshes(ParticleRenderer renderer, Mesh[] meshes);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern EngineObject GetSecondMaterial(ParticleRenderer renderer);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetSecondMaterial(ParticleRenderer renderer, Material material);
    }
}
