// The running application as scripts query it: the command line's modes, the device kind, the
// log's stack-trace styles per log kind, a diagnostic crash, the log messages, the scene list, the folders, the
// command line's options and the opening of web addresses.
using System.Runtime.CompilerServices;

namespace Engine.Core
{
    public static class Application
    {
        // Features this platform lacks: fixed answers (0, 1.0, false, true, ""), arguments ignored.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnavailableCallA(string first, string second, out int result);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnavailableCallB(string text, out int result);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnavailableCallC(int first, int second, int third, out int result);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnavailableCallD(int first, int second, out int result);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnavailableCallE(int value, out int result);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float UnavailableProgress(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsFeatureOff();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool IsFeatureOn();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetZero();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetEmptyText();

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsBackgroundWorkPending();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBuildFlagA();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetBuildFlagB();
        // Whether the background worker still has operations queued or running.
        public static bool isBackgroundWorkPending { get { return IsBackgroundWorkPending(); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetRunFlag();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetRunFlag(bool value);
        // Whether the application keeps playing while it is in the background; false before
        // the project settings are loaded.
        public static bool runInBackground { get { return GetRunFlag(); } set { SetRunFlag(value); } }
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetGlobalValue();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetGlobalValue(int rate);
        // Frames per second the frame loop aims at; -1 plays as fast as the platform goes.
        public static int targetFrameRate { get { return GetGlobalValue(); } set { SetGlobalValue(value); } }
        // The build settings' first and second flags; false before they are loaded.
        public static bool buildFlagA { get { return GetBuildFlagA(); } }
        public static bool buildFlagB { get { return GetBuildFlagB(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsBatchMode();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool GetCommandLineFlagB();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsInteractive();
        public static bool isBatchMode { get { return IsBatchMode(); } }
        public static bool isSecondaryMode { get { return GetCommandLineFlagB(); } }
        public static bool isInteractive { get { return IsInteractive(); } }

        // 0: the Linux desktop.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetDeviceKind();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsDeviceKindThreeOrFive();
        public static int deviceKind { get { return GetDeviceKind(); } }
        public static bool isDeviceKindThreeOrFive { get { return IsDeviceKindThreeOrFive(); } }

        // Styles: 0 no trace, 1 the script trace, 2 the native trace. Log kinds: 0 error,
        // 1 assert, 2 warning, 3 log, 4 exception.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetStackTraceStyle();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetStackTraceStyle(int style);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int GetLogStackTraceStyle(int logKind);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLogStackTraceStyle(int logKind, int style);
        public static int stackTraceStyle { get { return GetStackTraceStyle(); } set { SetStackTraceStyle(value); } }

        // A handler of a delegate list, called with the list's target and argument.
        public delegate void TargetedHandler(object target, object argument);
        // Calls every handler of the list in order with the target and the argument; a handler
        // that raises is logged and the next still runs. A null target calls none.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void InvokeDelegateList(object target, TargetedHandler handlers, object argument);

        // Ends the process on purpose (0 an access violation, 1 an error report, 2 abort), only
        // when the command line has -script-crash-diagnostics; otherwise one error is logged.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ForceCrash(int mode);

        // The background worker's thread priority, 0 (lowest) to 4; other values change nothing.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetBackgroundPriority();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void SetBackgroundPriority(int priority);
        public static int backgroundLoadingPriority { get { return GetBackgroundPriority(); } set { SetBackgroundPriority(value); } }

        // The kinds of user data the user granted, one bit each. A request
        // (ApplicationInfo.RequestUserAuthorization) waits until CompleteUserAuthorization answers it.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasUserAuthorization(int modeBits);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CompleteUserAuthorization(bool granted, bool unused);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern int GetRequestedAuthorization();
        public static int requestedAuthorization { get { return GetRequestedAuthorization(); } }

        // A log message: its text, stack trace, kind (as for the styles) and whether it was
        // logged on the main thread. Messages of threads the runtime does not know arrive at the
        // next frame, on the main thread.
        public delegate void LogCallback(string message, string stackTrace, int logKind, bool loggedOnMainThread);
        static LogCallback logCallback;
        public static event LogCallback logMessageReceived
        {
            add { logCallback += value; ApplicationInfo.SetLogCallbackEnabled(logCallback != null); }
            remove { logCallback -= value; ApplicationInfo.SetLogCallbackEnabled(logCallback != null); }
        }
        // The engine's log handler.
        static void CallLogCallback(string message, string stackTrace, int logKind, bool loggedOnMainThread)
        {
            LogCallback callback = logCallback;
            if (callback != null)
                callback(message, stackTrace, logKind, loggedOnMainThread);
        }
    }

    public static class ApplicationInfo
    {
        // The scene list of the build: 1 and true for an index within it.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern float GetSceneStreamProgress(int sceneIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CanLoadSceneByIndex(int sceneIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool CanLoadSceneByName(string sceneName);

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void ReportFixedWarning();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void LogExternalCall(string text);
        // Application.logMessageReceived switches it: on while a handler is set.
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void SetLogCallbackEnabled(bool enabled);

        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetDataPath();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetDataSubfolderPath();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPlatformFolderA();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetPlatformFolderB();
        public static string dataPath { get { return GetDataPath(); } }
        public static string streamedAssetsPath { get { return GetDataSubfolderPath(); } }
        // The user's data home and this product's per-user folder.
        public static string userDataFolder { get { return GetPlatformFolderA(); } }
        public static string perUserFolder { get { return GetPlatformFolderB(); } }

        // The project's company and product names, its two settings texts and its first
        // identifier; empty before the project settings are loaded.
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProjectTextA();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProjectTextB();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProjectTextC();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProjectTextD();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern string GetProjectTextE();
        public static string companyName { get { return GetProjectTextA(); } }
        public static string productName { get { return GetProjectTextB(); } }
        public static string settingsText { get { return GetProjectTextC(); } }
        public static string version { get { return GetProjectTextD(); } }
        public static string identifier { get { return GetProjectTextE(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool HasCommandLineOption(string name);
        // The option's first value; "" when it is missing or directly followed by another option.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetCommandLineOptionValue(string name);

        // Written at the end of the next frame at scale (0 to 16) times the screen size: a relative
        // path inside the persistent data folder, an absolute one only inside the data or the
        // persistent data folder; any other path is refused with an error.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void CaptureScreen(string path, int scale);

        // Only http:// and https:// addresses are opened; anything else is refused with an error.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool OpenAddress(string address);

        // Moves a root entity (or the entity of a component on one) into the scene that outlives
        // scene changes; anything else is one warning and stays where it is.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void KeepAcrossScenes(EngineObject target);

        // Asks for the kinds of user data in modeBits: the operation is done at once when they
        // are all granted or another request is pending (with an error), else once the request
        // is answered.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AsyncOperation RequestUserAuthorization(int modeBits);
    }
}
