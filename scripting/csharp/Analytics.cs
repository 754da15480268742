// The script side of the analytics client: the event service (Analytics, through one
// AnalyticsHandle), custom events with typed parameters, the exception reporter's capture
// switch, the project's analytics settings and the remote configuration's values. Handles
// keep their native object in nativePointer, which the engine writes; Dispose (or the
// finaliser) hands it back.
using System;
using System.Runtime.CompilerServices;

#pragma warning disable 0649 // the engine writes nativePointer

namespace Engine.Analytics
{
    // The result codes of the event service.
    public enum AnalyticsResult
    {
        Ok = 0,
        NotInitialized = 1,
        AnalyticsDisabled = 2,
        TooManyItems = 3,
        SizeLimitReached = 4,
        TooManyRequests = 5,
        InvalidData = 6,
    }

    public sealed class AnalyticsHandle : IDisposable
    {
        internal IntPtr nativePointer;

        public AnalyticsHandle() { Create(); }
        ~AnalyticsHandle() { Destroy(); }
        public void Dispose() { Destroy(); GC.SuppressFinalize(this); }

        public AnalyticsResult Flush() { return (AnalyticsResult)FlushEvents(); }
        public AnalyticsResult Send(string name) { return (AnalyticsResult)SendNamedEvent(name); }
        public AnalyticsResult Send(CustomEvent customEvent) { return (AnalyticsResult)SendCustomEvent(customEvent); }
        public AnalyticsResult Transaction(string productId, double amount, string currency)
        {
            return (AnalyticsResult)SendTransaction(productId, amount, currency);
        }
        public AnalyticsResult Transaction(string productId, double amount, string currency, string receipt,
                                           string signature, bool flag)
        {
            return (AnalyticsResult)SendTransactionWithReceipt(productId, amount, currency, receipt, signature, flag);
        }
        public AnalyticsResult UserText(string text) { return (AnalyticsResult)SetUserText(text); }
        public AnalyticsResult UserChoice(int choice) { return (AnalyticsResult)SetUserChoice(choice); }
        public AnalyticsResult UserNumber(int number) { return (AnalyticsResult)SetUserNumber(number); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern AnalyticsHandle Create();
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Destroy();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int FlushEvents();
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SendNamedEvent(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SendCustomEvent(CustomEvent customEvent);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SendTransaction(string productId, double amount, string currency);
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern int SendTransactionWithReceipt(string productId, double amount, string currency, string receipt,
                                              string signature, bool flag);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetUserText(string text);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetUserChoice(int choice);
        [MethodImpl(MethodImplOptions.InternalCall)] extern int SetUserNumber(int number);
    }

    // The process's one handle, made on first use.
    public static class Analytics
    {
        static AnalyticsHandle handle;

        static AnalyticsHandle Handle
        {
            get
            {
                if (handle == null)
                    handle = new AnalyticsHandle();
                return handle;
            }
        }

        public static AnalyticsResult CustomEvent(string name) { return Handle.Send(name); }
        public static AnalyticsResult CustomEvent(CustomEvent customEvent) { return Handle.Send(customEvent); }
        public static AnalyticsResult Transaction(string productId, double amount, string currency)
        {
            return Handle.Transaction(productId, amount, currency);
        }
        public static AnalyticsResult FlushEvents() { return Handle.Flush(); }
        public static AnalyticsResult SetUserText(string text) { return Handle.UserText(text); }
        public static AnalyticsResult SetUserChoice(int choice) { return Handle.UserChoice(choice); }
        public static AnalyticsResult SetUserNumber(int number) { return Handle.UserNumber(number); }
    }

    public sealed class CustomEvent : IDisposable
    {
        internal IntPtr nativePointer;

        public CustomEvent(string name) { Create(name); }
        ~CustomEvent() { Destroy(); }
        public void Dispose() { Destroy(); GC.SuppressFinalize(this); }

        public bool Add(string name, string value) { return AddString(name, value); }
        public bool Add(string name, bool value) { return AddBool(name, value); }
        public bool Add(string name, char value) { return AddChar(name, value); }
        public bool Add(string name, byte value) { return AddByte(name, value); }
        public bool Add(string name, sbyte value) { return AddSByte(name, value); }
        public bool Add(string name, short value) { return AddInt16(name, value); }
        public bool Add(string name, int value) { return AddInt32(name, value); }
        public bool Add(string name, uint value) { return AddUInt32(name, value); }
        public bool Add(string name, long value) { return AddInt64(name, value); }
        public bool Add(string name, double value) { return AddDouble(name, value); }

        [MethodImpl(MethodImplOptions.InternalCall)] extern void Create(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] extern void Destroy();
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddString(string name, string value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddBool(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddChar(string name, char value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddByte(string name, byte value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddSByte(string name, sbyte value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddInt16(string name, short value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddInt32(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddUInt32(string name, uint value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddInt64(string name, long value);
        [MethodImpl(MethodImplOptions.InternalCall)] extern bool AddDouble(string name, double value);
    }

    public static class ExceptionReporting
    {
        public static bool capture { get { return GetCapture(); } set { SetCapture(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetCapture();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetCapture(bool value);
    }

    public static class AnalyticsSettings
    {
        public static bool enabled { get { return GetEnabled(); } set { SetEnabled(value); } }
        public static bool useCustomAddresses
        {
            get { return GetUseCustomAddresses(); }
            set { SetUseCustomAddresses(value); }
        }
        public static string eventAddress { get { return GetEventAddress(); } set { SetEventAddress(value); } }
        public static string configAddress { get { return GetConfigAddress(); } set { SetConfigAddress(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetEnabled(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseCustomAddresses();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetUseCustomAddresses(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetEventAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetEventAddress(string address);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetConfigAddress();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetConfigAddress(string address);
    }

    public static class ServiceSettings
    {
        public static bool enabled { get { return GetEnabled(); } set { SetEnabled(value); } }
        public static bool optionFlag { get { return GetOptionFlag(); } set { SetOptionFlag(value); } }
        public static bool useCustomAddresses
        {
            get { return GetUseCustomAddresses(); }
            set { SetUseCustomAddresses(value); }
        }
        public static bool IsPlatformSelected(int index) { return GetBit(index); }
        public static void SelectPlatform(int index, bool selected) { SetBit(index, selected); }
        public static string GetText(int platform) { return GetPlatformText(platform); }
        public static void SetText(int platform, string text) { SetPlatformText(platform, text); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetEnabled();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetEnabled(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBit(int index);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBit(int index, bool flag);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetOptionFlag();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetOptionFlag(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetUseCustomAddresses();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool SetUseCustomAddresses(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPlatformText(int platform);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetPlatformText(int platform, string text);
    }

    // The values section of the remote configuration; Updated runs on the main thread after
    // each new set of values. Before any configuration arrived every getter answers its default.
    public static class RemoteSettings
    {
        public static event Action Updated;

        static void OnValuesUpdated()
        {
            Action handlers = Updated;
            if (handlers != null)
                handlers();
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetInt(string key, int defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetFloat(string key, float defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetText(string key, string defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool GetBool(string key, bool defaultValue);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasKey(string key);
    }
}
