# Schema text reader and CASE-condition compiler, on stand-ins for the flat reader.
velkor_gtest(NAME cml_readcdf_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_readcdf.cpp
          ${CMAKE_CURRENT_LIST_DIR}/reader_services.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp
          ${CMAKE_CURRENT_LIST_DIR}/standins.cpp
  LIBS velkor_cml)
