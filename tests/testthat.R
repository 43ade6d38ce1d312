library(testthat)
library(varnokel)

test_check("varnokel")
