# The Qt pieces both programs share: message boxes shown for real, Qt's own texts in the desktop's
# language, a window shown and painted before the program goes on.
veltrix_gtest(test_gui QT DESKTOP
  SOURCES test_QtDialogs.cpp ../common/ScreenGrab.cpp
  LIBS gui)
