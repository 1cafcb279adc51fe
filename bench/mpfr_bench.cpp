// SPDX-License-Identifier: MIT
// The same chains and independent operations in MPFR at the 40-bit
// precision of Real, on the same operands.
#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_values.h"

namespace tunetab::bench {
namespace {

constexpr mpfr_prec_t kPrecision = 40;

// 40-bit numbers, set exactly from Reals, cleared on destruction.
class MpfrNumbers {
 public:
  explicit MpfrNumbers(const std::vector<Real>& values) : numbers_(values.size()) {
    for (std::size_t i = 0; i < values.size(); ++i) {
      mpfr_init2(numbers_[i].value, kPrecision);
      mpfr_set_d(numbers_[i].value, ToDouble(values[i]), MPFR_RNDN);
    }
  }
  ~MpfrNumbers() {
    for (Number& number : numbers_) mpfr_clear(number.value);
  }
  MpfrNumbers(const MpfrNumbers&) = delete;
  MpfrNumbers& operator=(const MpfrNumbers&) = delete;

  std::size_t size() const { return numbers_.size(); }
  mpfr_ptr operator[](std::size_t i) { return numbers_[i].value; }

 private:
  struct Number {
    mpfr_t value;
  };
  std::vector<Number> numbers_;
};

struct MpfrOperands {
  MpfrNumbers start, chain, left, right, out;
  explicit MpfrOperands(const OperandSet& set)
      : start({set.start}), chain(set.chain), left(set.left), right(set.right), out(set.left) {}
};

using MpfrOperation = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);

void Latency(benchmark::State& state, MpfrOperands& operands, MpfrOperation op) {
  mpfr_ptr x = operands.out[0];
  for (auto _ : state) {
    mpfr_set(x, operands.start[0], MPFR_RNDN);
    for (std::size_t i = 0; i < operands.chain.size(); ++i) op(x, x, operands.chain[i], MPFR_RNDN);
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(operands.chain.size()));
}

void Throughput(benchmark::State& state, MpfrOperands& operands, MpfrOperation op) {
  for (auto _ : state) {
    for (std::size_t i = 0; i < operands.left.size(); ++i) {
      op(operands.out[i], operands.left[i], operands.right[i], MPFR_RNDN);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(operands.left.size()));
}

void Register(const char* operation, Operation which, MpfrOperation op) {
  for (const bool random : {false, true}) {
    const std::string set = random ? "random" : "pair";
    auto operands =
        std::make_shared<MpfrOperands>(random ? RandomOperands(which) : PairOperands(which));
    const std::string prefix = std::string(operation) + "/MPFR/";
    benchmark::RegisterBenchmark(
        (prefix + "latency/" + set).c_str(),
        [operands, op](benchmark::State& state) { Latency(state, *operands, op); });
    benchmark::RegisterBenchmark(
        (prefix + "throughput/" + set).c_str(),
        [operands, op](benchmark::State& state) { Throughput(state, *operands, op); });
  }
}

const bool kRegistered = [] {
  Register("Multiply", Operation::kMultiply, mpfr_mul);
  Register("Divide", Operation::kDivide, mpfr_div);
  Register("Add", Operation::kAdd, mpfr_add);
  return true;
}();

}  // namespace
}  // namespace tunetab::bench
