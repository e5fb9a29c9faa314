orv_test(NAME ui_widgets_test LABEL ui
  SOURCES widgets/Main.cpp widgets/LooksTest.cpp widgets/PngButtonTest.cpp widgets/MyButtonTest.cpp
          widgets/ColorEditTest.cpp widgets/SkinScrollBarTest.cpp widgets/ComboBoxTest.cpp widgets/CalendarTest.cpp widgets/ImageWndTest.cpp
  DEPS ui_widgets Qt6::Test)
