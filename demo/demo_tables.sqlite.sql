-- Demo tables for SQLite: customers, orders and order lines with a few thousand generated rows,
-- the cities (dictionary 1 in kv.dics), the ways of payment (dictionary 2) and the order states (constant group 1 in kv.cons).
-- Running it again changes nothing.
create table if not exists demo_customers (
  id integer primary key,
  name varchar(200) not null,
  city_id bigint,
  phone varchar(40)
);
create table if not exists demo_orders (
  id integer primary key,
  customer_id bigint not null references demo_customers (id),
  order_date date not null,
  state_id bigint
);
create table if not exists demo_order_lines (
  id integer primary key,
  order_id bigint not null references demo_orders (id) on delete cascade,
  product varchar(200) not null,
  qty integer not null,
  price numeric(12,2) not null
);

insert into kv.dics (dic, name)
select 1, c.name
from (select 1 as n, 'Москва' as name union all select 2, 'Казань' union all select 3, 'Самара'
      union all select 4, 'Тверь' union all select 5, 'Омск') c
where not exists (select 1 from kv.dics where dic = 1)
order by c.n;

insert into kv.cons (grp_id, name)
select 1, s.name
from (select 1 as n, 'Новый' as name union all select 2, 'Оплачен' union all select 3, 'Отгружен'
      union all select 4, 'Отменён') s
where not exists (select 1 from kv.cons where grp_id = 1)
order by s.n;

-- 500 customers, 2000 orders, 6000 lines, made from a number series
insert into demo_customers (id, name, city_id, phone)
with recursive n(i) as (select 1 union all select i + 1 from n where i < 500)
select i, 'Клиент ' || i, (select min(id) from kv.dics where dic = 1) + i % 5, '+7 900 ' || (1000000 + i * 37)
from n
where not exists (select 1 from demo_customers);

insert into demo_orders (id, customer_id, order_date, state_id)
with recursive n(i) as (select 1 union all select i + 1 from n where i < 2000)
select i, 1 + (i * 7) % 500, date('2025-01-01', '+' || (i % 365) || ' days'),
       (select min(id) from kv.cons where grp_id = 1) + i % 4
from n
where not exists (select 1 from demo_orders);

insert into demo_order_lines (id, order_id, product, qty, price)
with recursive n(i) as (select 1 union all select i + 1 from n where i < 6000)
select i, 1 + (i - 1) / 3, 'Товар ' || (1 + i % 40), 1 + i % 9, 10 + (i % 50) * 3.5
from n
where not exists (select 1 from demo_order_lines);

-- the way each order is paid (dictionary 2 in kv.dics), for the orders' dictionary filter
insert into kv.dics (dic, name)
select 2, p.name
from (select 1 as n, 'Наличные' as name union all select 2, 'Карта' union all select 3, 'Безналичный расчёт') p
where not exists (select 1 from kv.dics where dic = 2)
order by p.n;
create table if not exists demo_order_payments (
  order_id bigint primary key references demo_orders (id) on delete cascade,
  payment_id bigint not null
);
insert into demo_order_payments (order_id, payment_id)
select o.id, (select min(id) from kv.dics where dic = 2) + o.id % 3
from demo_orders o
where o.id <= 2000 and not exists (select 1 from demo_order_payments);

-- the months of the orders' month filter: a month's first day and the first day of the next one
create table if not exists demo_months (first_day date primary key, next_day date not null);
insert into demo_months (first_day, next_day)
with recursive m(d) as (select '2020-01-01' union all select date(d, '+1 month') from m where d < '2030-12-01')
select d, date(d, '+1 month') from m
where not exists (select 1 from demo_months);

-- The grid demo's million rows are made by a view as they are read (nothing stored); its cities come from
-- a five-row table so the rows need no look-up in the kv file.
create table if not exists demo_big_cities (k integer primary key, city_id bigint);
insert into demo_big_cities (k, city_id)
select d.id - (select min(id) from kv.dics where dic = 1), d.id from kv.dics d
where d.dic = 1 and not exists (select 1 from demo_big_cities);
create view if not exists demo_big_rows as
with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000000)
select n.i as id, 'Позиция ' || n.i as name, c.city_id, (n.i * 37) % 1000 as qty, n.i % 101 as pct, n.i % 2 as done
from n cross join demo_big_cities c on c.k = n.i % 5;

-- the orders with their customer, city and amount for the analytic view
create view if not exists demo_order_amounts as
select o.id, o.order_date, o.customer_id, c.name as customer, c.city_id,
       coalesce((select sum(l.qty * l.price) from demo_order_lines l where l.order_id = o.id), 0) as amount
from demo_orders o join demo_customers c on c.id = o.customer_id;

-- a hierarchical dictionary of regions for the data tree
create table if not exists demo_regions (id integer primary key, parent_id integer, name varchar(100) not null);
insert into demo_regions (id, parent_id, name)
select r.id, r.parent_id, r.name
from (select 1 as id, null as parent_id, 'Россия' as name union all select 2, 1, 'Центральный округ'
      union all select 3, 2, 'Москва' union all select 4, 2, 'Тверь' union all select 5, 1, 'Приволжский округ'
      union all select 6, 5, 'Казань' union all select 7, 5, 'Самара' union all select 8, 1, 'Сибирский округ'
      union all select 9, 8, 'Омск') r
where not exists (select 1 from demo_regions);

commit;
