// SPDX-License-Identifier: MIT
// RealMultiply, RealDivide and RealAddMagnitudes against the same double operations,
// on the predictable pair and on the random pool: latency as a chain of
// dependent operations, throughput as independent ones (for double both as
// the compiler vectorises them and kept scalar).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "bench_values.h"
#include "real.h"

namespace tunetab::bench {
namespace {

// The overflow check of every step; an overflow cannot happen here.
inline Real Checked(RealResult result) {
  if (!result) [[unlikely]]
    std::abort();
  return *result;
}

template <typename Number>
struct Operands {
  Number start;
  std::vector<Number> chain, left, right;
};

template <typename Number>
Operands<Number> Convert(const OperandSet& set) {
  const auto convert = [](const std::vector<Real>& values) {
    std::vector<Number> numbers;
    for (const Real x : values) {
      if constexpr (std::is_same_v<Number, Real>) {
        numbers.push_back(x);
      } else {
        numbers.push_back(ToDouble(x));
      }
    }
    return numbers;
  };
  if constexpr (std::is_same_v<Number, Real>) {
    return {set.start, set.chain, set.left, set.right};
  } else {
    return {ToDouble(set.start), convert(set.chain), convert(set.left), convert(set.right)};
  }
}

// The measured loops start on a cache line of their own, so that where the
// linker puts them does not move their loops against the lines (a change
// elsewhere in the binary moved Add/Real/latency by 20 % before).
template <typename Number, typename Op>
[[gnu::aligned(64)]] void Latency(benchmark::State& state, const Operands<Number>& operands,
                                  Op op) {
  const std::vector<Number>& chain = operands.chain;
  for (auto _ : state) {
    Number x = operands.start;
    for (const Number operand : chain) x = op(x, operand);
    benchmark::DoNotOptimize(x);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(chain.size()));
}

template <typename Number, typename Op>
[[gnu::aligned(64)]] void Throughput(benchmark::State& state, const Operands<Number>& operands,
                                     Op op) {
  const std::size_t n = operands.left.size();
  std::vector<Number> out(n);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) out[i] = op(operands.left[i], operands.right[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// The same independent operations kept scalar: the double rows above are
// vectorised by the compiler (mulpd, addpd, divpd), these are one mulsd,
// addsd or divsd an item, like for like with Real.
template <typename Number, typename Op>
[[gnu::optimize("no-tree-vectorize", "no-tree-slp-vectorize")]] void ScalarThroughput(
    benchmark::State& state, const Operands<Number>& operands, Op op) {
  const std::size_t n = operands.left.size();
  std::vector<Number> out(n);
  for (auto _ : state) {
    for (std::size_t i = 0; i < n; ++i) out[i] = op(operands.left[i], operands.right[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

// The computations' form, in which an overflow ends the run; the add as
// the decimal reader uses it.
constexpr auto kRealMultiply = [](Real a, Real b) {
  const real_detail::Rounded product = real_detail::Multiply(a, b);
  if (product.overflow) [[unlikely]]
    std::abort();
  return product.value;
};
constexpr auto kRealDivide = [](Real a, Real b) {
  if (IsZero(b)) [[unlikely]]
    std::abort();
  if (IsZero(a)) return Real{};
  const real_detail::Rounded quotient =
      real_detail::DivideNonZero(a, b, real_detail::ReciprocalOf(b));
  if (quotient.overflow) [[unlikely]]
    std::abort();
  return quotient.value;
};
constexpr auto kRealAdd = [](Real a, Real b) {
  const real_detail::Rounded sum = real_detail::Add(a, b);
  if (sum.overflow) [[unlikely]]
    std::abort();
  return sum.value;
};
// The std::optional form, checked at every step.
constexpr auto kOptionalMultiply = [](Real a, Real b) { return Checked(RealMultiply(a, b)); };
constexpr auto kOptionalDivide = [](Real a, Real b) { return Checked(RealDivide(a, b)); };
constexpr auto kOptionalAdd = [](Real a, Real b) { return Checked(RealAddMagnitudes(a, b)); };
constexpr auto kDoubleMultiply = [](double a, double b) { return a * b; };
constexpr auto kDoubleDivide = [](double a, double b) { return a / b; };
constexpr auto kDoubleAdd = [](double a, double b) { return a + b; };

// One benchmark per operation, number type, kind and operand set, named
// Operation/Number/kind/set.
template <typename Number, typename Op>
void Register(const char* operation, const char* number, Operation which, Op op) {
  for (const bool random : {false, true}) {
    const std::string set = random ? "random" : "pair";
    auto operands = std::make_shared<Operands<Number>>(
        Convert<Number>(random ? RandomOperands(which) : PairOperands(which)));
    const std::string prefix = std::string(operation) + "/" + number + "/";
    benchmark::RegisterBenchmark(
        (prefix + "latency/" + set).c_str(),
        [operands, op](benchmark::State& state) { Latency(state, *operands, op); });
    benchmark::RegisterBenchmark(
        (prefix + "throughput/" + set).c_str(),
        [operands, op](benchmark::State& state) { Throughput(state, *operands, op); });
    if constexpr (std::is_same_v<Number, double>) {
      benchmark::RegisterBenchmark(
          (std::string(operation) + "/scalar double/throughput/" + set).c_str(),
          [operands, op](benchmark::State& state) { ScalarThroughput(state, *operands, op); });
    }
  }
}

const bool kRegistered = [] {
  Register<Real>("Multiply", "Real", Operation::kMultiply, kRealMultiply);
  Register<Real>("Multiply", "RealResult", Operation::kMultiply, kOptionalMultiply);
  Register<Real>("Divide", "RealResult", Operation::kDivide, kOptionalDivide);
  Register<Real>("Add", "RealResult", Operation::kAdd, kOptionalAdd);
  Register<double>("Multiply", "double", Operation::kMultiply, kDoubleMultiply);
  Register<Real>("Divide", "Real", Operation::kDivide, kRealDivide);
  Register<double>("Divide", "double", Operation::kDivide, kDoubleDivide);
  Register<Real>("Add", "Real", Operation::kAdd, kRealAdd);
  Register<double>("Add", "double", Operation::kAdd, kDoubleAdd);
  const auto mixed_real = std::make_shared<Operands<Real>>(Convert<Real>(MixedAddOperands()));
  const auto mixed_double = std::make_shared<Operands<double>>(Convert<double>(MixedAddOperands()));
  benchmark::RegisterBenchmark("Add/Real/latency/mixed", [mixed_real](benchmark::State& state) {
    Latency(state, *mixed_real, kRealAdd);
  });
  benchmark::RegisterBenchmark("Add/double/latency/mixed", [mixed_double](benchmark::State& state) {
    Latency(state, *mixed_double, kDoubleAdd);
  });
  return true;
}();

}  // namespace
}  // namespace tunetab::bench
