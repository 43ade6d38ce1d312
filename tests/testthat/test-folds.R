# fold_indices() and as_rset(), handed to the real caret, rsample and mlr3.

# caret loads lubridate, which warns when the machine names no time zone.
suppressWarnings(loadNamespace("caret"))

test_that("fold_indices: the rows each fold holds out or keeps, named as caret names them", {
  x <- c(2L, 1L, 3L, 2L, 2L, 1L, 3L)
  expect_identical(fold_indices(x), list(Fold1 = c(2L, 6L), Fold2 = c(1L, 4L, 5L), Fold3 = c(3L, 7L)))
  expect_identical(fold_indices(x, "analysis"),
                   list(Fold1 = c(1L, 3L, 4L, 5L, 7L), Fold2 = c(2L, 3L, 6L, 7L), Fold3 = c(1L, 2L, 4L, 5L, 6L)))
  # Doubles, a factor (its codes, not its level names) and a labelled vector agree.
  expect_identical(fold_indices(as.double(x)), fold_indices(x))
  expect_identical(fold_indices(factor(c("b", "a", "c", "b", "b", "a", "c"))), fold_indices(x))
  # Several partitions: all folds of the first, then of the second; the
  # numbers padded to the widest, as caret::createMultiFolds() does.
  set.seed(1)
  m <- random_partitions(120, 12, n_partitions = 10, min_size = 10, max_size = 10)
  f <- fold_indices(m)
  expect_identical(names(f)[c(1, 2, 12, 13, 120)],
                   c("Fold01.Rep01", "Fold02.Rep01", "Fold12.Rep01", "Fold01.Rep02", "Fold12.Rep10"))
  expect_identical(f[["Fold07.Rep03"]], which(m[, 3] == 7))
  expect_identical(names(fold_indices(random_partitions(40, 4, 3))), names(caret::createMultiFolds(1:40, 4, 3)))
  expect_identical(names(fold_indices(random_partitions(40, 10))), names(caret::createFolds(1:40, 10)))
  # A matrix's labels fix how many folds there are.
  expect_error(fold_indices(structure(cbind(c(1, 2, 1)), labels = c("a", "b", "c"))), "leaves fold 3 empty",
               class = "varnokel_error_argument")
})

test_that("grouped folds: no group on both sides of a fold", {
  set.seed(3)
  groups <- sample(rep(1:30, sample(1:6, 30, replace = TRUE)))
  x <- random_partitions(n_clusters = 5, n_partitions = 4, groups = groups, min_size = 6, max_size = 6)
  for (out in fold_indices(x)) {
    expect_length(unique(groups[out]), 6)
    expect_false(any(groups[out] %in% groups[-out]))
  }
})

test_that("caret trains on the folds of fold_indices()", {
  set.seed(4)
  x <- random_partitions(nrow(mtcars), 4, n_partitions = 2, min_size = 8, max_size = 8)
  held_out <- fold_indices(x)
  ctrl <- caret::trainControl(method = "cv", index = fold_indices(x, "analysis"), indexOut = held_out,
                              savePredictions = "final")
  fit <- suppressMessages(caret::train(mpg ~ wt + hp, data = mtcars, method = "lm", trControl = ctrl))
  expect_setequal(fit$resample$Resample, names(held_out))
  # Every fold predicted exactly the rows it held out.
  predicted <- split(fit$pred$rowIndex, fit$pred$Resample)
  expect_identical(lapply(predicted[names(held_out)], sort), held_out)
})

test_that("as_rset: rsample's vfold_cv() form, with the rows of fold_indices()", {
  set.seed(5)
  one <- random_partitions(nrow(mtcars), 4, min_size = 8, max_size = 8)
  cv <- as_rset(one, mtcars)
  ref <- rsample::vfold_cv(mtcars, v = 4)
  expect_identical(class(cv), class(ref))
  expect_identical(names(cv), names(ref))
  expect_identical(cv$id, ref$id)
  expect_identical(class(cv$splits[[1]]), class(ref$splits[[1]]))
  expect_identical(attr(cv, "v"), 4L)
  held_out <- fold_indices(one)
  for (i in 1:4) {
    expect_identical(rsample::assessment(cv$splits[[i]]), mtcars[held_out[[i]], ])
    expect_identical(rsample::analysis(cv$splits[[i]]), mtcars[-held_out[[i]], ])
    expect_identical(rsample::complement(cv$splits[[i]]), held_out[[i]])
  }
  # Repeats: id Repeat1, ..., id2 Fold1, ..., as vfold_cv(repeats =) names them.
  reps <- random_partitions(nrow(mtcars), 4, n_partitions = 3, min_size = 8, max_size = 8)
  cv3 <- as_rset(reps, mtcars)
  ref3 <- rsample::vfold_cv(mtcars, v = 4, repeats = 3)
  expect_identical(class(cv3), class(ref3))
  expect_identical(cv3[c("id", "id2")], ref3[c("id", "id2")])
  expect_identical(attr(cv3, "repeats"), 3L)
  expect_identical(lapply(cv3$splits, rsample::complement), unname(fold_indices(reps)))
  # rsample's own tools read it as one of theirs.
  expect_identical(dim(rsample::tidy(cv3)), dim(rsample::tidy(ref3)))
})

test_that("as_rset without rsample: a classed error naming the package", {
  err <- tryCatch(varnokel:::need_package("varnokel.no.such.package", "as_rset"), error = function(e) e)
  expect_s3_class(err, "varnokel_error_package")
  expect_identical(err$package, "varnokel.no.such.package")
  expect_match(conditionMessage(err), "as_rset() needs the package varnokel.no.such.package", fixed = TRUE)
})

test_that("mlr3 resamples with the folds of fold_indices() as its custom resampling", {
  set.seed(6)
  x <- random_partitions(nrow(mtcars), 5, min_size = 6, max_size = 7)
  task <- mlr3::as_task_regr(mtcars, target = "mpg")
  custom <- mlr3::rsmp("custom")
  custom$instantiate(task, train_sets = unname(fold_indices(x, "analysis")), test_sets = unname(fold_indices(x)))
  # mlr3 logs every iteration to the console.
  utils::capture.output(rr <- mlr3::resample(task, mlr3::lrn("regr.featureless"), custom))
  expect_identical(rr$resampling$iters, 5L)
  for (i in 1:5) expect_identical(sort(rr$resampling$test_set(i)), fold_indices(x)[[i]])
  expect_true(all(is.finite(rr$score()$regr.mse)))
})

test_that("tune fits a model on every fold of as_rset()", {
  set.seed(7)
  x <- random_partitions(nrow(mtcars), 4, n_partitions = 2, balanced = TRUE)
  res <- tune::fit_resamples(parsnip::linear_reg(), mpg ~ wt, resamples = as_rset(x, mtcars),
                             control = tune::control_resamples(save_pred = TRUE))
  expect_s3_class(res, "resample_results")
  # Every fold of every repeat predicted exactly the rows it held out.
  pred <- tune::collect_predictions(res)
  got <- split(pred$.row, paste(pred$id2, pred$id, sep = "."))
  held_out <- fold_indices(x)
  names(held_out) <- sub("^Fold0?(\\d+)\\.Rep0?(\\d+)$", "Fold\\1.Repeat\\2", names(held_out))
  expect_identical(lapply(got[names(held_out)], sort), held_out)
  expect_true(all(is.finite(tune::collect_metrics(res)$mean)))
})
