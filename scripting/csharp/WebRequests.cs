// The script side of web requests: the request, its upload handler and its download handlers,
// and the base class a script derives to receive the body itself in chunks. Each object keeps
// its native object in nativePointer, which the engine writes; Dispose (or the finaliser)
// hands it back. Sending answers the asynchronous operation that a coroutine may yield.
using System;
using System.Runtime.CompilerServices;

#pragma warning disable 0649 // the engine writes nativePointer

namespace Engine.Networking
{
    public enum HttpMethod
    {
        Get = 0,
        Post = 1,
        Put = 2,
        Head = 3,
        Custom = 4,
    }

    public sealed class HttpRequest : IDisposable
    {
        internal IntPtr nativePointer;

        public HttpRequest() { Create(); }
        public HttpRequest(string url) : this() { this.url = url; }
        ~HttpRequest() { Release(); }
        public void Dispose() { Release(); GC.SuppressFinalize(this); }

        public Engine.Core.AsyncOperation SendWebRequest() { return Send(); }

        public string url { get { return GetUrl(); } set { SetUrl(value); } }
        public HttpMethod method { get { return (HttpMethod)GetMethod(); } set { SetMethod((int)value); } }
        public string customMethod { get { return GetCustomMethod(); } set { SetCustomMethod(value); } }
        public int timeout { get { return GetTimeout(); } set { SetTimeout(value); } }
        public int redirectLimit { get { return GetRedirectLimit(); } set { SetRedirectLimit(value); } }
        public bool postHeaderFlag { get { return GetPostHeaderFlag(); } set { SetPostHeaderFlag(value); } }
        public bool expectHeaderFlag { get { return GetExpectHeaderFlag(); } set { SetExpectHeaderFlag(value); } }
        public bool isModifiable { get { return IsModifiable(); } }
        public bool isDone { get { return IsDone(); } }
        public bool isError { get { return IsError(); } }
        public int errorCode { get { return GetErrorCode(); } }
        public string error { get { return GetErrorText(); } }
        public long responseCode { get { return GetResponseCode(); } }
        public float uploadProgress { get { return GetUploadProgress(); } }
        public float downloadProgress { get { return GetDownloadProgress(); } }
        public ulong uploadedBytes { get { return GetUploadedBytes(); } }
        public ulong downloadedBytes { get { return GetDownloadedBytes(); } }
        public string[] responseHeaderNames { get { return GetResponseHeaderNames(); } }

        public UploadHandler uploadHandler
        {
            get { return GetUploadHandler(); }
            set { SetUploadHandler(value); }
        }
        public DownloadHandler downloadHandler
        {
            get { return GetDownloadHandler(); }
            set { SetDownloadHandler(value); }
        }

        public string GetRequestHeaderValue(string name) { return GetRequestHeader(name); }
        public void SetRequestHeaderValue(string name, string value) { SetRequestHeader(name, value); }
        public string GetResponseHeaderValue(string name) { return GetResponseHeader(name); }
        public void AbortRequest() { Abort(); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.AsyncOperation Send();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Abort();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetUrl();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUrl(string url);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetMethod(int kind);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetCustomMethod();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetCustomMethod(string method);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetTimeout();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetTimeout(int seconds);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetRedirectLimit();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRedirectLimit(int limit);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetPostHeaderFlag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetPostHeaderFlag(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool GetExpectHeaderFlag();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetExpectHeaderFlag(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetRequestHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetRequestHeader(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern UploadHandler GetUploadHandler();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetUploadHandler(UploadHandler handler);
        [MethodImpl(MethodImplOptions.InternalCall)] extern DownloadHandler GetDownloadHandler();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetDownloadHandler(DownloadHandler handler);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsModifiable();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsDone();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsError();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int GetErrorCode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetErrorText();
        [MethodImpl(MethodImplOptions.InternalCall)] extern long GetResponseCode();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetResponseHeader(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern string[] GetResponseHeaderNames();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetUploadProgress();
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetDownloadProgress();
        [MethodImpl(MethodImplOptions.InternalCall)] extern ulong GetUploadedBytes();
        [MethodImpl(MethodImplOptions.InternalCall)] extern ulong GetDownloadedBytes();
    }

    public sealed class UploadHandler : IDisposable
    {
        internal IntPtr nativePointer;

        public UploadHandler(byte[] data) { CreateRaw(data); }
        ~UploadHandler() { Release(); }
        public void Dispose() { Release(); GC.SuppressFinalize(this); }

        public byte[] data { get { return GetData(); } }
        public string contentType { get { return GetContentType(); } set { SetContentType(value); } }
        public float progress { get { return GetProgress(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void CreateRaw(byte[] data);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] GetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetContentType();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void SetContentType(string type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern float GetProgress();
    }

    public class DownloadHandler : IDisposable
    {
        internal IntPtr nativePointer;

        // A buffer of the whole body.
        public static DownloadHandler Buffer()
        {
            DownloadHandler handler = new DownloadHandler(true);
            handler.CreateBuffer();
            return handler;
        }

        internal DownloadHandler(bool made) { }
        ~DownloadHandler() { Release(); }
        public void Dispose() { Release(); GC.SuppressFinalize(this); }

        public bool isDone { get { return IsDone(); } }
        public byte[] data { get { return GetData(); } }
        public string text { get { return GetText(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void CreateBuffer();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void CreateScript();
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void SetChunkArray(byte[] chunk);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Release();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool IsDone();
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] GetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern string GetText();
    }

    // The body decoded into a texture once it arrived (PNG or JPEG); a texture that is not
    // readable gives up its pixels after the upload.
    public sealed class DownloadHandlerTexture : DownloadHandler
    {
        public DownloadHandlerTexture() : this(true) { }
        public DownloadHandlerTexture(bool readable) : base(true) { CreateTexture(readable); }

        // Raises until the request is done and the body decoded.
        public Engine.Core.EngineObject texture { get { return GetTexture(); } }
        public new byte[] data { get { return GetData(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void CreateTexture(bool readable);
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] GetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.EngineObject GetTexture();
    }

    // The body played as an audio clip while it arrives; the url's extension names the audio
    // type unless clipType does. Or the body played as a movie texture (an Ogg movie) while
    // it arrives. Without an audio module the clip and the movie are null.
    public sealed class DownloadHandlerMediaClip : DownloadHandler
    {
        public DownloadHandlerMediaClip(string url, int clipType) : base(true) { CreateMediaClip(url, clipType); }

        public Engine.Core.EngineObject clip { get { return GetMediaClip(); } }
        public Engine.Core.EngineObject movie { get { return GetMovie(); } }
        public new byte[] data { get { return GetData(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void CreateMediaClip(string url, int clipType);
        [MethodImpl(MethodImplOptions.InternalCall)] extern byte[] GetData();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.EngineObject GetMediaClip();
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.EngineObject GetMovie();
    }

    // A 128-bit content hash as four 32-bit words in memory order, each little-endian.
    public struct ContentHash
    {
        public uint word0, word1, word2, word3;

        public ContentHash(uint word0, uint word1, uint word2, uint word3)
        {
            this.word0 = word0;
            this.word1 = word1;
            this.word2 = word2;
            this.word3 = word3;
        }
    }

    // The body loaded as an asset archive while it arrives; with a content hash it goes through
    // the local cache, and a cached archive needs no transfer at all.
    public sealed class DownloadHandlerArchive : DownloadHandler
    {
        public DownloadHandlerArchive(string url, uint crc) : base(true) { CreateArchive(url, crc); }
        public DownloadHandlerArchive(string url, ContentHash hash, uint crc) : base(true)
        {
            CreateCachedArchive(url, hash.word0, hash.word1, hash.word2, hash.word3, crc);
        }

        // Null until the request is done, and after a failure.
        public Engine.Core.EngineObject archive { get { return GetArchive(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void CreateArchive(string url, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern void CreateCachedArchive(string url, uint hash0, uint hash1, uint hash2, uint hash3, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Engine.Core.EngineObject GetArchive();
    }

    // Derive and override what the body should reach: the bytes arrive on the main thread in
    // pieces of at most the chunk array's length (the array is reused for every piece).
    public class DownloadHandlerScript : DownloadHandler
    {
        public DownloadHandlerScript() : base(true) { CreateScript(); }
        public DownloadHandlerScript(byte[] chunk) : base(true)
        {
            CreateScript();
            SetChunkArray(chunk);
        }

        // False stops the download.
        protected virtual bool ReceiveData(byte[] data, int count) { return true; }
        protected virtual void ReceiveContentLength(int length) { }
        protected virtual void CompleteContent() { }
        protected virtual float GetProgress() { return 0.0f; }
    }
}
