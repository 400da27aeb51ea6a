veltrix_gtest(test_platform_text SOURCES test_Text.cpp LIBS platform)
veltrix_gtest(test_platform_component SOURCES test_Component.cpp LIBS platform)
veltrix_gtest(test_platform_dialogs SOURCES test_Dialogs.cpp LIBS platform)
