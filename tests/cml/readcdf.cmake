# Schema text reader and CASE-condition compiler, read through the flat reader.
velkor_gtest(NAME cml_readcdf_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_readcdf.cpp
          ${CMAKE_CURRENT_LIST_DIR}/fixture.cpp
  LIBS velkor_cml)
