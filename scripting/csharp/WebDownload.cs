// The script side of a download: a request made from a URL (plain, posted with headers, or
// cached under a content hash and checksum) whose result reads as text, bytes, a texture or an
// asset archive. The object keeps one reference of the engine's request in nativePointer, its
// only field, which the engine writes and checks when the core assembly loads; Dispose (or the
// finaliser) gives it back, and every member afterwards raises the null-reference exception.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

#pragma warning disable 0649 // the engine writes nativePointer

namespace Engine.Networking
{
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WebDownload : IDisposable
    {
        internal IntPtr nativePointer;

        public WebDownload(string url) { Create(url, null, null); }
        public WebDownload(string url, byte[] postData) { Create(url, postData, null); }
        public WebDownload(string url, byte[] postData, Dictionary<string, string> headers)
        {
            Create(url, postData, FlattenHeaders(headers));
        }
        WebDownload(string url, byte[] contentHash, uint crc) { CreateCached(url, contentHash, crc); }
        ~WebDownload() { Release(); }

        // A download whose archive goes to the local cache under the 16-byte content hash and is
        // checked against the checksum before its files are opened.
        public static WebDownload LoadFromCacheOrDownload(string url, byte[] contentHash, uint crc)
        {
            return new WebDownload(url, contentHash, crc);
        }

        public void Dispose()
        {
            Release();
            GC.SuppressFinalize(this);
        }

        public string text { get { return GetText(); } }
        public byte[] bytes { get { return GetBytes(); } }
        public bool isDone { get { return IsDone(); } }
        public string error { get { return GetError(); } }
        public string url { get { return GetUrl(); } }
        public float progress { get { return GetStatusA(); } }
        public float uploadProgress { get { return GetStatusB(); } }
        public ulong bytesDownloaded { get { return GetStatusC(); } }
        public int priority { get { return GetValueD(); } set { SetValueD(value); } }
        public Engine.Core.EngineObject ownerObject { get { return GetOwnerObject(); } }
        public Engine.Core.EngineObject texture { get { return GetTexture(false); } }
        public Engine.Core.EngineObject textureNonReadable { get { return GetTexture(true); } }
        public Engine.Core.AssetArchive assetArchive { get { return GetArchive(); } }
        public Engine.Core.AssetArchive archiveOfRequest { get { return GetArchiveOfRequest(); } }

        public static string Escape(string text) { return EscapeUrl(text); }
        public static string Unescape(string text) { return UnescapeUrl(text); }
        public static string LoadText(string url) { return LoadTextNow(url); }
        public static void CheckSeparator(string text) { CheckSeparatorText(text); }

        static string[] FlattenHeaders(Dictionary<string, string> headers)
        {
            if (headers == null)
                return null;
            string[] flat = new string[headers.Count * 2];
            int index = 0;
            foreach (KeyValuePair<string, string> pair in headers)
            {
                flat[index++] = pair.Key;
                flat[index++] = pair.Value;
            }
            return flat;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(string url, byte[] postData, string[] headers);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void CreateCached(string url, byte[] contentHash, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetText();
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] GetBytes();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsDone();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetError();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStatusA();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetStatusB();
        [MethodImpl(MethodImplOptions.InternalCall)] extern ulong GetStatusC();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetValueD();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetValueD(int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.EngineObject GetOwnerObject();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.EngineObject GetTexture(bool nonReadable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.AssetArchive GetArchive();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.AssetArchive GetArchiveOfRequest();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string LoadTextNow(string url);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string EscapeUrl(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string UnescapeUrl(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void CheckSeparatorText(string text);
    }
}
