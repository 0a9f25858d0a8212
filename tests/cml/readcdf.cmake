# Schema text reader and CASE-condition compiler, read through the flat reader.
velkor_gtest(NAME cml_readcdf_test LABEL cml
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_readcdf.cpp
  LIBS velkor_test_cml_fixture velkor_cml)
