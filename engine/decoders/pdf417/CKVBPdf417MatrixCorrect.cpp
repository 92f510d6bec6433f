// Reed-Solomon errors-and-erasures decoding over the prime field GF(929)
// with generator 3: codeword c[k] of an n-codeword sequence is the
// coefficient of x^(n-k), so its error locator is 3^(n-k).
#include <array>
#include <vector>

#include "CKVBPdf417Matrix.h"

namespace {

constexpr int kField = 929;
constexpr int kOrder = 928;  // 3 generates all 928 non-zero elements

struct Gf929 {
  std::array<int, kOrder + 1> exp{};
  std::array<int, kField> log{};
  constexpr Gf929() {
    int v = 1;
    for (int i = 0; i < kOrder; ++i) {
      exp[i] = v;
      log[v] = i;
      v = v * 3 % kField;
    }
    exp[kOrder] = 1;
    log[0] = kOrder;  // marks zero
  }
};

constexpr Gf929 kGf;

int Mul(int a, int b) { return a * b % kField; }
int Add(int a, int b) { return (a + b) % kField; }
int Sub(int a, int b) { return (a - b + kField) % kField; }
int Inv(int a) { return kGf.exp[(kOrder - kGf.log[a]) % kOrder]; }
// 3^e for any e >= 0.
int Pow3(long e) { return kGf.exp[e % kOrder]; }

using Poly = std::vector<int>;  // coefficient of x^i at index i

int Eval(const Poly& p, int x) {
  int v = 0;
  for (size_t i = p.size(); i-- > 0;) {
    v = Add(Mul(v, x), p[i]);
  }
  return v;
}

int Degree(const Poly& p) {
  int d = int(p.size()) - 1;
  while (d > 0 && p[d] == 0) {
    --d;
  }
  return d;
}

// S_1 .. S_E into s[1 .. E]; true when all are zero.
bool Syndromes(const int* c, int n, int ecCount, std::vector<int>& s) {
  s.assign(size_t(ecCount) + 1, 0);
  bool clean = true;
  for (int j = 1; j <= ecCount; ++j) {
    const int x = Pow3(j);
    int acc = 0;
    for (int k = 0; k < n; ++k) {
      acc = Mul(Add(acc, c[k]), x);
    }
    s[j] = acc;
    clean = clean && acc == 0;
  }
  return clean;
}

}  // namespace

int CKVBPdf417Matrix::DecodeReedSolomon929(int* c, const int* erasures, int erasureCount, int n,
                                           int ecCount) {
  if (c == nullptr || n < 1 || n > kMaxCodewords || ecCount < 1 || ecCount >= n ||
      erasureCount < 0 || erasureCount >= ecCount || (erasureCount > 0 && erasures == nullptr)) {
    return -1;
  }
  for (int k = 0; k < n; ++k) {
    if (c[k] < 0 || c[k] >= kField) {
      return -1;
    }
  }
  std::vector<int> s;
  if (Syndromes(c, n, ecCount, s)) {
    return 0;
  }
  // Erasure locator: the product of (1 - X_e x) over the erasures.
  Poly lambda{1};
  for (int k = 0; k < erasureCount; ++k) {
    const int e = erasures[k];
    if (e < 0 || e >= n) {
      return -1;
    }
    const int xe = Pow3(n - e);
    Poly next(lambda.size() + 1, 0);
    for (size_t i = 0; i < lambda.size(); ++i) {
      next[i] = Add(next[i], lambda[i]);
      next[i + 1] = Sub(next[i + 1], Mul(xe, lambda[i]));
    }
    lambda = next;
  }
  // Berlekamp-Massey from the erasure locator.
  Poly b = lambda;
  int length = erasureCount;
  for (int r = erasureCount + 1; r <= ecCount; ++r) {
    int delta = 0;
    for (size_t i = 0; i < lambda.size() && int(i) < r; ++i) {
      delta = Add(delta, Mul(lambda[i], s[r - int(i)]));
    }
    Poly shifted(b.size() + 1, 0);
    for (size_t i = 0; i < b.size(); ++i) {
      shifted[i + 1] = b[i];
    }
    if (delta == 0) {
      b = shifted;
      continue;
    }
    Poly t(std::max(lambda.size(), shifted.size()), 0);
    for (size_t i = 0; i < t.size(); ++i) {
      const int l = i < lambda.size() ? lambda[i] : 0;
      const int sb = i < shifted.size() ? shifted[i] : 0;
      t[i] = Sub(l, Mul(delta, sb));
    }
    if (2 * length <= r + erasureCount - 1) {
      const int inv = Inv(delta);
      b = lambda;
      for (int& v : b) {
        v = Mul(v, inv);
      }
      length = r + erasureCount - length;
    } else {
      b = shifted;
    }
    lambda = t;
  }
  const int degree = Degree(lambda);
  if (degree < 1 || degree > ecCount) {
    return -1;
  }
  // Chien search: a root 3^i is the inverse of the locator 3^(928 - i), the
  // position n - 928 + i. Each non-zero element is tried once.
  std::vector<int> positions;
  std::vector<int> inverses;
  for (int i = 1; i <= kOrder && int(positions.size()) < degree; ++i) {
    if (Eval(lambda, kGf.exp[i]) != 0) {
      continue;
    }
    const int p = n - kOrder + i;
    if (p < 0 || p >= n) {
      return -1;  // an error outside the sequence: not a correctable word
    }
    positions.push_back(p);
    inverses.push_back(kGf.exp[i]);
  }
  if (int(positions.size()) != degree) {
    return -1;
  }
  // Omega = S * Lambda mod x^E, S(x) = sum of S_(j+1) x^j.
  Poly omega(size_t(ecCount), 0);
  for (int j = 0; j < ecCount; ++j) {
    for (size_t i = 0; i < lambda.size() && int(i) <= j; ++i) {
      omega[j] = Add(omega[j], Mul(lambda[i], s[j - int(i) + 1]));
    }
  }
  // Forney: the error at X is X^-1 Omega(X^-1) over the product of
  // (1 - X_m X^-1) for the other locators X_m.
  std::vector<int> fixed(c, c + n);
  for (size_t a = 0; a < positions.size(); ++a) {
    const int xinv = inverses[a];
    int denominator = 1;
    for (size_t m = 0; m < positions.size(); ++m) {
      if (m != a) {
        denominator = Mul(denominator, Sub(1, Mul(Inv(inverses[m]), xinv)));
      }
    }
    if (denominator == 0) {
      return -1;
    }
    const int error = Mul(Mul(xinv, Eval(omega, xinv)), Inv(denominator));
    fixed[positions[a]] = Sub(fixed[positions[a]], error);
  }
  // A locator that does not describe the received word leaves syndromes.
  if (!Syndromes(fixed.data(), n, ecCount, s)) {
    return -1;
  }
  std::copy(fixed.begin(), fixed.end(), c);
  return degree;
}
