// The GUI script of the scene that the player's GUI window frame test plays. Its GUI method
// declares one window, titled, drawn from its style's nine-sliced background, holding a label, a
// button, a toggle and a scroll area of four rows scrolled up by 6 and clipped to its rect; and a
// label outside the window. The button flips the toggle. The five styles are the behaviour's
// stored fields, their backgrounds textures stored in the scene.
using Engine.Core;
using Engine.GUI;

namespace Sample
{
    public class GUIWindowMenu : ScriptBehaviour
    {
        public GUIStyle windowStyle;
        public GUIStyle labelStyle;
        public GUIStyle buttonStyle;
        public GUIStyle toggleStyle;
        public GUIStyle stripeStyle;

        const int WindowId = 1;
        const int ToggleHint = 0x1234;
        const int Focusable = 1;
        static readonly Rectf WindowRect = new Rectf(20, 16, 200, 170);
        static readonly Rectf ScrollRect = new Rectf(10, 80, 180, 60);
        static readonly Rectf ToggleRect = new Rectf(100, 48, 90, 22);

        bool toggled;

        void OnGUI()
        {
            GUIWindows.Window(WindowId, WindowRect, Contents, new GUIContent("Window"), windowStyle, null, false);
            GUIDraw.Label(new Rectf(24, 200, 200, 20), new GUIContent("Outside the window"), labelStyle);
        }

        void Contents(int id)
        {
            GUIDraw.Label(new Rectf(10, 24, 180, 20), new GUIContent("A label"), labelStyle);
            if (GUIDraw.Button(new Rectf(10, 48, 80, 22), new GUIContent("Button"), buttonStyle))
            {
                toggled = !toggled;
                Debug.Log("the button flipped the toggle " + (toggled ? "on" : "off"));
            }
            int toggleId = GUIState.GetControlID(ToggleHint, Focusable, ToggleRect);
            GUIDraw.Toggle(ToggleRect, toggleId, toggled, new GUIContent(toggled ? "On" : "Off"), toggleStyle);
            GUIClip.Push(ScrollRect, new Vector2f(0, -6), new Vector2f(0, 0), false);
            for (int row = 0; row < 4; ++row)
                GUIDraw.Label(new Rectf(0, row * 24, 170, 20), new GUIContent(row % 2 == 0 ? "Scrolled row" : "Another row"),
                              stripeStyle);
            GUIClip.Pop();
        }
    }
}
