#include "fidelity/calibration_pages.h"

namespace nw::fidelity::calibration {

namespace {

// What every page sets itself, so that neither engine's defaults nor a stack's reset decide.
const std::string kBase =
    "<style>html,body{margin:0;padding:0;background:#fff;font-family:'DejaVu Sans',sans-serif;font-size:15px;"
    "line-height:1.4;color:#111827}*{box-sizing:border-box}h1,h2,h3,p{margin:0;font-weight:normal}"
    "button{font:inherit;border:0;margin:0;cursor:pointer}input{font:inherit;margin:0}"
    "a{color:#2563eb;text-decoration:none}";

}  // namespace

std::string sign_in(Variant v) {
  const bool row = v == Variant::LayoutChanged;
  std::string css =
      kBase + ".card{position:absolute;left:" + std::string(row ? "40" : "200") +
      "px;top:" + (v == Variant::Offset ? "66" : "60") + "px;width:" + (row ? "720" : "400") +
      "px;padding:28px;border:1px solid #e5e7eb;border-radius:8px;background:#fff;display:" +
      (row ? "flex;gap:32px" : "block") +
      "}"
      ".intro{" +
      (row ? "width:260px" : "") + "}.fields{" + (row ? "flex:1" : "") +
      "}"
      "h1{font-size:24px;font-weight:bold;margin-bottom:8px}"
      ".lead{color:#4b5563;margin-bottom:20px;max-width:" +
      (v == Variant::Rewrapped ? "300" : "344") +
      "px}"
      "label{display:block;font-size:14px;font-weight:bold;margin:12px 0 6px}"
      "input{display:block;width:100%;padding:9px 11px;border:1px solid #d1d5db;border-radius:6px}"
      ".row{display:flex;justify-content:flex-end;margin-top:10px}"
      ".go{display:block;width:100%;margin-top:18px;padding:11px;border-radius:6px;color:#fff;font-weight:bold;"
      "background:" +
      (v == Variant::ColourChanged ? "#16a34a" : "#2563eb") +
      "}"
      ".foot{margin-top:18px;text-align:center;color:#6b7280;font-size:14px}</style>";
  return css +
         "<div class=\"card\"><div class=\"intro\"><h1>Sign in to your account</h1>"
         "<p class=\"lead\">Welcome back. Enter the email address and password you used when you created your "
         "account.</p></div><div class=\"fields\"><label>Email address</label><input placeholder=\"you@example.com\">"
         "<label>Password</label><input type=\"password\" value=\"secret12\">" +
         (v == Variant::BlockMissing ? "" : "<div class=\"row\"><a href=\"#\">Forgot password?</a></div>") +
         "<button class=\"go\">" + (v == Variant::WordChanged ? "Sign up" : "Sign in") +
         "</button><p class=\"foot\">No account yet? <a href=\"#\">Create one</a></p></div></div>";
}

std::string dashboard(Variant v) {
  std::string rows;
  const char* states[] = {"Pending", "Shipped", "Pending", "Delivered", "Pending"};
  for (int i = 0; i < 5; ++i) {
    const char* state = v == Variant::WordChanged && i == 2 ? "Cancelled" : states[i];
    rows += "<tr><td>Order " + std::to_string(1001 + i) + "</td><td>" + state + "</td><td class=\"n\">$" +
            std::to_string(40 + i * 17) + ".00</td></tr>";
  }
  const std::string css =
      kBase + ".app{display:flex;flex-direction:" + (v == Variant::LayoutChanged ? "row-reverse" : "row") +
      ";height:600px}"
      "aside{width:190px;background:#0f172a;color:#e2e8f0;padding:22px 18px}aside div{margin-bottom:14px}"
      ".brand{font-size:20px;font-weight:bold;color:#fff;margin-bottom:26px}"
      "main{flex:1;background:#f8fafc;padding:" +
      (v == Variant::Offset ? "33px 28px 28px 33px" : "28px") +
      "}"
      "h1{font-size:26px;font-weight:bold;margin-bottom:6px}"
      ".lead{color:#64748b;margin-bottom:20px;max-width:" +
      (v == Variant::Rewrapped ? "420" : "520") +
      "px}"
      ".stats{display:flex;gap:16px;margin-bottom:22px}.stat{width:170px;padding:14px;border-radius:8px;"
      "background:#fff;border:1px solid #e2e8f0}.stat b{display:block;font-size:22px;margin-top:4px}"
      ".accent{color:#fff;border:0;background:" +
      (v == Variant::ColourChanged ? "#e11d48" : "#4f46e5") +
      "}"
      "table{width:100%;border-collapse:collapse;background:#fff}td{padding:9px 12px;border-bottom:1px solid #e2e8f0}"
      ".n{text-align:right}</style>";
  return css +
         "<div class=\"app\"><aside><div class=\"brand\">Shopfront</div><div>Overview</div><div>Orders</div>"
         "<div>Customers</div><div>Settings</div></aside><main><h1>Orders</h1><p class=\"lead\">Orders placed in the "
         "last seven days, newest first. Choose an order to see its items and its delivery.</p><div class=\"stats\">"
         "<div class=\"stat\">Today<b>42</b></div><div class=\"stat\">This week<b>310</b></div>" +
         (v == Variant::BlockMissing ? "" : "<div class=\"stat accent\">Revenue<b>$9,120</b></div>") + "</div><table>" +
         rows + "</table></main></div>";
}

std::string landing(Variant v) {
  const std::string css =
      kBase + "nav{display:flex;align-items:center;gap:24px;padding:14px 32px;color:#fff;background:" +
      (v == Variant::ColourChanged ? "#b45309" : "#0e7490") +
      "}nav .brand{font-weight:bold;font-size:19px;flex:1}"
      ".hero{padding:" +
      (v == Variant::Offset ? "52px 32px 20px 36px" : "48px 32px 20px") +
      "}"
      "h1{font-size:34px;font-weight:bold;margin-bottom:12px}"
      ".lead{color:#475569;font-size:17px;max-width:" +
      (v == Variant::Rewrapped ? "460" : "560") +
      "px;margin-bottom:22px}"
      ".cta{display:inline-block;padding:11px 20px;border-radius:6px;margin-right:10px;font-weight:bold}"
      ".primary{background:#0e7490;color:#fff}.secondary{border:2px solid #0e7490;color:#0e7490;background:#fff}"
      ".features{display:flex;flex-direction:" +
      (v == Variant::LayoutChanged ? "column" : "row") +
      ";gap:20px;padding:20px 32px}.feature{flex:1;padding:18px;border-radius:8px;background:#f1f5f9}"
      "h3{font-weight:bold;font-size:17px;margin-bottom:6px}.feature p{color:#475569;font-size:14px}</style>";
  return css +
         "<nav><span class=\"brand\">Brightside</span><span>Features</span><span>Pricing</span><span>Log in</span>"
         "</nav><div class=\"hero\"><h1>Plan your week in minutes</h1><p class=\"lead\">Brightside puts your tasks, "
         "meetings and notes on one calendar, so the week ahead is clear before it starts.</p>"
         "<button class=\"cta primary\">" +
         (v == Variant::WordChanged ? "Start now" : "Start free") +
         "</button><button class=\"cta secondary\">See pricing</button></div><div class=\"features\">"
         "<div class=\"feature\"><h3>One calendar</h3><p>Tasks and meetings side by side.</p></div>"
         "<div class=\"feature\"><h3>Quiet hours</h3><p>Focus time the others can see.</p></div>" +
         (v == Variant::BlockMissing
              ? ""
              : "<div class=\"feature\"><h3>Shared notes</h3><p>Notes that follow the meeting.</p></div>") +
         "</div>";
}

}  // namespace nw::fidelity::calibration
